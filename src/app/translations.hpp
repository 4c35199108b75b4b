// Qt's own texts in Spanish: the file dialogs, the text boxes' context
// menus, the standard buttons of the message boxes.
#pragma once

class QCoreApplication;

namespace norvex {

// Installs Qt's Spanish translation (qtbase_es.qm, from Qt's translations
// folder) in `app`, whatever the user's locale, since the whole program
// speaks Spanish.  False when the file is not there; Qt's texts stay in
// English then.
bool LoadQtSpanish(QCoreApplication& app);

}  // namespace norvex

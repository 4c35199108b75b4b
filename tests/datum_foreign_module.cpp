// A loadable library that is not NORVEX's datum module: it lacks the entry
// symbol, as a module of another version would.
extern "C" __attribute__((visibility("default"))) int norvex_datum_module_v0() {
  return 0;
}

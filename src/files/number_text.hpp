// Number text, both ways, free of the locale (std::from_chars and
// std::to_chars): the zone as a person types it, a field of a coordinate
// file, and a number as the output file writes it.
//
// The numbers most output files hold, values cut to 0.1 mm or to 8
// decimals, are written by an exact shortcut that gives the very text
// to_chars writes (its comment says why), two digits a step from the whole
// number they were cut to; every other number goes through to_chars.
// Outside the series, a job spends most of its time here and in reading.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace norvex {

// The numeric value of a zone text: optional blanks, an optional sign, digits
// with an optional period and fraction, optional blanks.  Anything else
// (empty, letters, a decimal comma, hexadecimal, an exponent) is no number.
std::optional<double> ParseZoneValue(std::string_view text);

// A number as written in a coordinate file: an optional sign, digits with an
// optional period and fraction, an optional exponent.  No "inf", no "nan",
// no hexadecimal, nothing outside the range of a double.  The value is
// from_chars's; a plain decimal of few digits (what a coordinate file holds)
// is read without it, to the same bits (number_text.cpp says why).
std::optional<double> ParseField(std::string_view field);

// Room for the longest fixed text of a double.
inline constexpr std::size_t kNumberRoom = 400;

// Shortest text that reads back to the same double, in plain fixed notation;
// a negative zero is "0".  PutNumber writes it at `out`, which has room for
// kNumberRoom characters, and returns its end.
char* PutNumber(char* out, double v);
std::string NumberText(double v);

// A result as the output writes it: its value and, for a value cut to
// `decimals` decimals (files/cuts.hpp), the whole number of 10^-decimals it
// was cut to, `units`, of which the value is the double nearest
// units / 10^decimals.  Its text is the value's (PutNumber), written from
// the whole number.
struct OutputNumber {
  double value = 0;
  double units = 0;   // a whole number; read only where decimals >= 0
  int decimals = -1;  // -1: not a cut value
};

// The text of n.value, as PutNumber writes it, with `mark` for its decimal
// point.
char* PutNumber(char* out, const OutputNumber& n, char mark = '.');

}  // namespace norvex

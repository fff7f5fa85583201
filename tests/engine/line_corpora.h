// Lines the engine's tests convert through more than one entry: the
// benchmark listings, the fuzzer's seeds, generated lines and prices of
// every shape.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// The text with newlines and the bytes outside printable ASCII spelled out.
std::string Printable(const std::string &text);

std::string ReadWhole(const std::string &path);

// The pieces tickdec hands the engine: up to 511 characters, ending after
// a newline where there is one.
std::vector<std::string> Pieces(const std::string &text);

// A benchmark listing ("realistic" or "quotes") of three megabytes, made by
// its generator: whole, or cut into pieces.
std::string ListingText(const char *kind);
std::vector<std::string> Listing(const char *kind);

// The fuzzer's seeds as it takes each one: a line up to its first NUL.
std::vector<std::string> FuzzSeedLines();

// Lines pieced together from the fragments of quotation lines and of what
// can go wrong in them, up to the 511-character limit; the same on every
// call.
std::vector<std::string> GeneratedLines(size_t count);

// Quotation lines with a price of every shape in each of their places.
std::vector<std::string> PricesOfEveryShapeLines();

// The lines of the table of real stock tables and bond listings
// (tests/real_table_lines.h), each ending in a newline.
std::vector<std::string> RealTableLineTexts();

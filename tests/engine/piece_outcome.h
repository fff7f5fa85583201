// What tickdec writes for a piece of a line (1 to 511 characters, ending
// after its first newline where it has one), through the screen and through
// the table-driven reference.
#pragma once

#include "engine.h"

#include <string>

// Through the reference: the piece converted, or as read when the reference
// rejects it; a piece without a newline converts only as the input's last
// line, seen with a newline, which its conversion then loses.
std::string ThroughReference(const std::string &piece);
// The same for a whole line that ends in a newline, as the line loop hands
// it over: a CR LF pair is seen as the newline it stands for and put back.
std::string LineThroughReference(const std::string &line);
// Through the screen, with the screen's verdict; false when the screen
// leaves the piece to the parser.
bool ThroughScreen(const std::string &piece, std::string *written, PieceOutput *verdict);

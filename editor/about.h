// Control identifiers of the About dialog ABOUTBOX, kept apart for the
// dialog editor (the DLGINCLUDE resource names this file).
#pragma once

constexpr int IDD_REQUEST = 101;        // "Your financial and editorial contributions"
constexpr int IDD_FINANCIAL = 102;      // "Financial:  Send $5 to"
constexpr int IDD_RECIPIENT = 103;      // who receives contributions
constexpr int IDD_REQUESTED = 104;      // " are requested."
constexpr int IDD_ADDRESS_LINE1 = 105;  // where to send them, first line
constexpr int IDD_ADDRESS_LINE2 = 106;  // second line
constexpr int IDD_EDITORIAL = 107;      // "Editorial:  Send comments and suggestions to"
constexpr int IDD_ACCOUNT = 108;        // who receives comments

// The layer's common dialogs share these control identifiers with the
// scripted user of the tests, which operates the dialogs by them.
#pragma once

// Open and Save As.
constexpr int FileNameField = 1152;
constexpr int FileList = 1120;
constexpr int DirectoryList = 1121;
constexpr int DirectoryText = 1088;
constexpr int FileTypeList = 1136;
constexpr int ReadOnlyBox = 1040;

// Find and Replace (Find Next is IDOK, Cancel IDCANCEL).
constexpr int FindWhatField = 1152;
constexpr int ReplaceWithField = 1153;
constexpr int MatchWholeWordBox = 1040;
constexpr int MatchCaseBox = 1041;
constexpr int UpBox = 1056;
constexpr int DownBox = 1057;
constexpr int ReplaceButton = 1024;
constexpr int ReplaceAllButton = 1025;

// Font.
constexpr int FontFaceList = 1136;
constexpr int FontStyleList = 1137;
constexpr int FontSizeList = 1138;
constexpr int StrikeOutBox = 1040;
constexpr int UnderlineBox = 1041;
constexpr int ColorList = 1139;

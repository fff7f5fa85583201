// The terminal's input bytes as the layer's events. Keys come as single
// bytes (text, control characters), as escape sequences (xterm's CSI and SS3
// forms, with the modifiers in a parameter: ESC [ 3 ; 2 ~ is Shift+Del), or
// as whatever else the terminal's description names; ESC before any of them
// means Alt was held. Mouse reports use the SGR form that the front end asks
// for; bracketed paste wraps pasted text in ESC [ 200 ~ ... ESC [ 201 ~.
#include "terminal.h"

#include <cstring>

namespace {

constexpr char Escape = 0x1B;
const char PasteEnd[] = "\x1b[201~";
constexpr size_t PasteEndLength = sizeof PasteEnd - 1;
// A control sequence longer than this without its final byte is noise.
constexpr size_t LongestControlSequence = 64;
// Lines one notch of the wheel scrolls, as desktops do by default.
constexpr int WheelLines = 3;

InputEvent CharacterEvent(char32_t character) {
  InputEvent event;
  event.kind = InputKind::Character;
  event.character = character;
  return event;
}

// The key of ESC [ n ~, by its number n; 0 for none.
//   n        key
uint16_t KeyOfTildeNumber(int number) {
  switch (number) {
    case 1:
      return KeyHome;  // also Find on a VT220 keyboard
    case 2:
      return KeyInsert;
    case 3:
      return KeyDelete;
    case 4:
      return KeyEnd;  // also Select
    case 5:
      return KeyPageUp;
    case 6:
      return KeyPageDown;
    case 7:
      return KeyHome;  // rxvt
    case 8:
      return KeyEnd;  // rxvt
    case 11:
      return KeyF1;
    case 12:
      return KeyF1 + 1;
    case 13:
      return KeyF1 + 2;
    case 14:
      return KeyF1 + 3;
    case 15:
      return KeyF1 + 4;
    case 17:
      return KeyF1 + 5;
    case 18:
      return KeyF1 + 6;
    case 19:
      return KeyF1 + 7;
    case 20:
      return KeyF1 + 8;
    case 21:
      return KeyF1 + 9;
    case 23:
      return KeyF1 + 10;
    case 24:
      return KeyF1 + 11;
    default:
      return 0;
  }
}

// The key of a CSI or SS3 sequence by its final byte; 0 for none.
//   final    key
uint16_t KeyOfFinalByte(char final) {
  switch (final) {
    case 'A':
      return KeyUp;
    case 'B':
      return KeyDown;
    case 'C':
      return KeyRight;
    case 'D':
      return KeyLeft;
    case 'H':
      return KeyHome;
    case 'F':
      return KeyEnd;
    case 'P':
      return KeyF1;
    case 'Q':
      return KeyF1 + 1;
    case 'R':
      return KeyF1 + 2;
    case 'S':
      return KeyF1 + 3;
    case 'M':
      return KeyEnter;  // the keypad's Enter (SS3 only)
    default:
      return 0;
  }
}

// A character reported by its code with modifiers (xterm's
// modifyOtherKeys, CSI u): the key it is on, or the character itself.
bool EventOfCodePoint(int code, unsigned modifiers, InputEvent *event) {
  if (code >= 'a' && code <= 'z') {
    *event = KeyEvent(static_cast<uint16_t>(code - 'a' + 'A'), modifiers);
    return true;
  }
  if (code >= 'A' && code <= 'Z') {
    *event = KeyEvent(static_cast<uint16_t>(code), modifiers | ModShift);
    return true;
  }
  if (code >= '0' && code <= '9') {
    *event = KeyEvent(static_cast<uint16_t>(code), modifiers);
    return true;
  }
  switch (code) {
    case 0x08:
    case 0x7F:
      *event = KeyEvent(KeyBackspace, modifiers);
      return true;
    case 0x09:
      *event = KeyEvent(KeyTab, modifiers);
      return true;
    case 0x0D:
      *event = KeyEvent(KeyEnter, modifiers);
      return true;
    case 0x1B:
      *event = KeyEvent(KeyEscape, modifiers);
      return true;
    case 0x20:
      *event = KeyEvent(KeySpace, modifiers);
      return true;
    default:
      break;
  }
  if (code > 0x20 && code != 0x7F && modifiers == 0) {
    *event = CharacterEvent(static_cast<char32_t>(code));
    return true;
  }
  return false;
}

// A key reached through ESC: Alt held with it. A character becomes the key
// it is typed with; one with no key of its own (Alt+é) has no meaning.
bool AddAlt(InputEvent *event) {
  if (event->kind == InputKind::Key) {
    event->modifiers |= ModAlt;
    return true;
  }
  if (event->kind != InputKind::Character || event->character > 0x7E)
    return false;
  return EventOfCodePoint(static_cast<int>(event->character), ModAlt, event);
}

// Decimal parameters of a control sequence, separated by ';' (sub-parameters
// after ':' are left out); an empty one is 0.
std::vector<int> Parameters(const std::string &text) {
  std::vector<int> parameters(1, 0);
  bool inSubParameter = false;
  for (char c : text) {
    if (c == ';') {
      parameters.push_back(0);
      inSubParameter = false;
    } else if (c == ':') {
      inSubParameter = true;
    } else if (c >= '0' && c <= '9' && !inSubParameter) {
      int &value = parameters.back();
      if (value < 100000)
        value = value * 10 + (c - '0');
    }
  }
  return parameters;
}

}  // namespace

// Meta is taken as Alt.
unsigned ModifiersOfParameter(int parameter) {
  if (parameter < 2)
    return 0;
  unsigned bits = static_cast<unsigned>(parameter - 1);
  unsigned modifiers = 0;
  if (bits & 1)
    modifiers |= ModShift;
  if (bits & (2 | 8))
    modifiers |= ModAlt;
  if (bits & 4)
    modifiers |= ModControl;
  return modifiers;
}

InputDecoder::InputDecoder() = default;

void InputDecoder::AddKeySequence(const std::string &sequence, uint16_t key, unsigned modifiers) {
  // Only escape sequences: single bytes mean the same in every terminal.
  if (sequence.size() < 2 || sequence[0] != Escape)
    return;
  sequences_.push_back(KeySequence{sequence, key, modifiers});
}

void InputDecoder::Feed(const char *bytes, size_t count) {
  pending_.append(bytes, count);
  flushing_ = false;
}

bool InputDecoder::Waiting() const {
  return inPaste_ || !pending_.empty();
}

void InputDecoder::Flush() {
  flushing_ = true;
}

bool InputDecoder::Next(InputEvent *event) {
  for (;;) {
    if (inPaste_) {
      if (!TakePaste(event))
        return false;
      if (!event->text.empty())
        return true;
      continue;
    }
    if (pending_.empty()) {
      flushing_ = false;
      return false;
    }
    size_t length = 0;
    InputEvent decoded;
    Match match =
        pending_[0] == Escape ? DecodeEscape(&length, &decoded) : DecodePlain(0, &length, &decoded);
    if (match == Match::Partial) {
      if (!flushing_)
        return false;
      // The rest never came: a lone ESC is the Esc key, ESC and one
      // byte are Alt with it, anything longer is dropped.
      if (pending_.size() == 1) {
        match = Match::Complete;
        decoded = KeyEvent(KeyEscape, 0);
        length = 1;
      } else if (pending_[0] == Escape && pending_.size() == 2 &&
                 DecodePlain(1, &length, &decoded) == Match::Complete && AddAlt(&decoded)) {
        match = Match::Complete;
        length = 2;
      } else {
        match = Match::Dropped;
        length = pending_.size();
      }
    }
    pending_.erase(0, length);
    if (match == Match::PasteBegins) {
      inPaste_ = true;
      paste_.clear();
    }
    if (match == Match::Complete) {
      *event = decoded;
      return true;
    }
  }
}

// Collects pasted bytes up to the end marker; the event it gives is the
// whole paste (empty while the end has not come, or for an empty paste).
bool InputDecoder::TakePaste(InputEvent *event) {
  size_t searchFrom = paste_.size() >= PasteEndLength ? paste_.size() - (PasteEndLength - 1) : 0;
  paste_ += pending_;
  pending_.clear();
  size_t end = paste_.find(PasteEnd, searchFrom);
  if (end == std::string::npos && !flushing_)
    return false;
  *event = InputEvent{};
  event->kind = InputKind::Paste;
  if (end == std::string::npos) {
    event->text.swap(paste_);
  } else {
    event->text = paste_.substr(0, end);
    pending_ = paste_.substr(end + PasteEndLength);
    paste_.clear();
  }
  inPaste_ = false;
  return true;
}

InputDecoder::Match InputDecoder::MatchKeySequence(size_t *length, InputEvent *event) const {
  const KeySequence *longest = nullptr;
  bool partial = false;
  for (const KeySequence &sequence : sequences_) {
    if (sequence.bytes.size() > pending_.size()) {
      if (sequence.bytes.compare(0, pending_.size(), pending_) == 0)
        partial = true;
    } else if (pending_.compare(0, sequence.bytes.size(), sequence.bytes) == 0) {
      if (!longest || sequence.bytes.size() > longest->bytes.size())
        longest = &sequence;
    }
  }
  if (partial && !flushing_)
    return Match::Partial;
  if (!longest)
    return Match::Unknown;
  *length = longest->bytes.size();
  *event = KeyEvent(longest->key, longest->modifiers);
  return Match::Complete;
}

InputDecoder::Match InputDecoder::DecodeEscape(size_t *length, InputEvent *event) const {
  Match match = MatchKeySequence(length, event);
  if (match != Match::Unknown)
    return match;
  if (pending_.size() < 2)
    return Match::Partial;
  switch (pending_[1]) {
    case '[':
      return DecodeControlSequence(length, event);
    case 'O':
      return DecodeSingleShift(length, event);
    case Escape:
      // ESC ESC: the first is the Esc key; the second starts anew.
      *length = 1;
      *event = KeyEvent(KeyEscape, 0);
      return Match::Complete;
    default:
      break;
  }
  match = DecodePlain(1, length, event);
  ++*length;
  if (match == Match::Complete && !AddAlt(event))
    match = Match::Dropped;
  return match;
}

// ESC [ parameters final. rxvt ends its modified keys in '$' (Shift), '^'
// (Ctrl) and '@' (Ctrl+Shift) instead of naming the modifiers.
InputDecoder::Match InputDecoder::DecodeControlSequence(size_t *length, InputEvent *event) const {
  if (pending_.size() < 3)
    return Match::Partial;
  if (pending_[2] == '<' || pending_[2] == 'M')
    return DecodeMouse(2, length, event);
  if (pending_[2] == '[') {
    // The Linux console's F1 to F5: ESC [ [ A to ESC [ [ E.
    if (pending_.size() < 4)
      return Match::Partial;
    *length = 4;
    if (pending_[3] < 'A' || pending_[3] > 'E')
      return Match::Dropped;
    *event = KeyEvent(static_cast<uint16_t>(KeyF1 + (pending_[3] - 'A')), 0);
    return Match::Complete;
  }
  size_t at = 2;
  while (at < pending_.size() && pending_[at] >= 0x20 && pending_[at] <= 0x3F &&
         pending_[at] != '$')
    ++at;
  if (at == pending_.size()) {
    if (at > LongestControlSequence) {
      *length = at;
      return Match::Dropped;
    }
    return Match::Partial;
  }
  char final = pending_[at];
  *length = at + 1;
  if ((final < 0x40 || final > 0x7E) && final != '$') {
    // Broken off by a byte that cannot be in it: drop what came before.
    *length = at;
    return Match::Dropped;
  }
  std::string text = pending_.substr(2, at - 2);
  if (!text.empty() && (text[0] < '0' || text[0] > ';'))
    return Match::Dropped;  // private, not a key
  std::vector<int> parameters = Parameters(text);
  unsigned modifiers = ModifiersOfParameter(parameters.size() >= 2 ? parameters[1] : 1);
  if (final == '$')
    modifiers = ModShift;
  if (final == '^')
    modifiers = ModControl;
  if (final == '@')
    modifiers = ModControl | ModShift;
  if (final == '~' || final == '$' || final == '^' || final == '@') {
    if (parameters[0] == 200 && final == '~')
      return Match::PasteBegins;
    if (parameters[0] == 27 && parameters.size() >= 3)
      return EventOfCodePoint(parameters[2], modifiers, event) ? Match::Complete : Match::Dropped;
    uint16_t key = KeyOfTildeNumber(parameters[0]);
    if (!key)
      return Match::Dropped;
    *event = KeyEvent(key, modifiers);
    return Match::Complete;
  }
  if (final == 'u')
    return EventOfCodePoint(parameters[0], modifiers, event) ? Match::Complete : Match::Dropped;
  if (final == 'Z') {
    *event = KeyEvent(KeyTab, modifiers | ModShift);
    return Match::Complete;
  }
  uint16_t key = final == 'M' ? 0 : KeyOfFinalByte(final);
  if (!key)
    return Match::Dropped;
  *event = KeyEvent(key, modifiers);
  return Match::Complete;
}

// ESC O final, or ESC O modifier final; the keypad in application mode
// sends its characters this way too.
InputDecoder::Match InputDecoder::DecodeSingleShift(size_t *length, InputEvent *event) const {
  static const char KeypadFinals[] = "jklmnopqrstuvwxyX";
  static const char KeypadCharacters[] = "*+,-./0123456789=";
  size_t at = 2;
  unsigned modifiers = 0;
  if (at < pending_.size() && pending_[at] >= '1' && pending_[at] <= '9') {
    modifiers = ModifiersOfParameter(pending_[at] - '0');
    ++at;
  }
  if (at >= pending_.size())
    return Match::Partial;
  char final = pending_[at];
  *length = at + 1;
  if (const char *keypad = std::strchr(KeypadFinals, final); keypad && final) {
    *event = CharacterEvent(static_cast<char32_t>(KeypadCharacters[keypad - KeypadFinals]));
    return Match::Complete;
  }
  uint16_t key = KeyOfFinalByte(final);
  if (!key)
    return Match::Dropped;
  *event = KeyEvent(key, modifiers);
  return Match::Complete;
}

// SGR reports ESC [ < b ; x ; y M (press, motion) or m (release), and the
// older ESC [ M b x y with the three values as bytes plus 32. In b: the
// button in its low two bits (3: released), Shift 4, Alt 8, Ctrl 16, motion
// 32, wheel 64. Only the left button and the wheel mean anything here.
InputDecoder::Match InputDecoder::DecodeMouse(size_t start, size_t *length,
                                              InputEvent *event) const {
  int button, x, y;
  bool released;
  if (pending_[start] == 'M') {
    if (pending_.size() < start + 4)
      return Match::Partial;
    button = static_cast<unsigned char>(pending_[start + 1]) - 32;
    x = static_cast<unsigned char>(pending_[start + 2]) - 33;
    y = static_cast<unsigned char>(pending_[start + 3]) - 33;
    released = (button & 3) == 3 && !(button & (32 | 64));
    *length = start + 4;
  } else {
    size_t at = start + 1;
    while (at < pending_.size() &&
           ((pending_[at] >= '0' && pending_[at] <= '9') || pending_[at] == ';'))
      ++at;
    if (at == pending_.size())
      return at > LongestControlSequence ? Match::Dropped : Match::Partial;
    *length = at + 1;
    if (pending_[at] != 'M' && pending_[at] != 'm')
      return Match::Dropped;
    std::vector<int> values = Parameters(pending_.substr(start + 1, at - start - 1));
    if (values.size() != 3)
      return Match::Dropped;
    button = values[0];
    x = values[1] - 1;
    y = values[2] - 1;
    released = pending_[at] == 'm';
  }
  if (x < 0 || y < 0)
    return Match::Dropped;
  *event = InputEvent{};
  event->kind = InputKind::Mouse;
  event->x = x;
  event->y = y;
  if (button & 4)
    event->modifiers |= ModShift;
  if (button & 8)
    event->modifiers |= ModAlt;
  if (button & 16)
    event->modifiers |= ModControl;
  if (button & 64) {
    if ((button & 3) > 1)
      return Match::Dropped;  // sideways
    event->mouse = MouseAction::Wheel;
    event->wheel = (button & 3) == 0 ? WheelLines : -WheelLines;
    return Match::Complete;
  }
  if (released) {
    if ((button & 3) != 0 && (button & 3) != 3)
      return Match::Dropped;
    event->mouse = MouseAction::Release;
    return Match::Complete;
  }
  if ((button & 3) != 0)
    return Match::Dropped;
  event->mouse = button & 32 ? MouseAction::Move : MouseAction::Press;
  return Match::Complete;
}

// One byte or one UTF-8 character, not an escape sequence.
InputDecoder::Match InputDecoder::DecodePlain(size_t start, size_t *length,
                                              InputEvent *event) const {
  unsigned char lead = static_cast<unsigned char>(pending_[start]);
  *length = 1;
  switch (lead) {
    case 0x00:
      *event = KeyEvent(KeySpace, ModControl);
      return Match::Complete;
    case 0x08:
    case 0x7F:
      *event = KeyEvent(KeyBackspace, 0);
      return Match::Complete;
    case 0x09:
      *event = KeyEvent(KeyTab, 0);
      return Match::Complete;
    case 0x0A:
    case 0x0D:
      *event = KeyEvent(KeyEnter, 0);
      return Match::Complete;
    case 0x1B:
      *event = KeyEvent(KeyEscape, 0);
      return Match::Complete;
    default:
      break;
  }
  if (lead < 0x1B) {
    *event = KeyEvent(static_cast<uint16_t>('A' + lead - 1), ModControl);
    return Match::Complete;
  }
  if (lead < 0x20)
    return Match::Dropped;  // Ctrl with \ ] ^ _: no key of the layer's
  if (lead < 0x80) {
    *event = CharacterEvent(lead);
    return Match::Complete;
  }
  size_t count = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
  if (count == 0 || lead >= 0xF5 || lead == 0xC0 || lead == 0xC1)
    return Match::Dropped;
  char32_t character = lead & (0x7F >> count);
  for (size_t index = 1; index < count; ++index) {
    if (start + index >= pending_.size())
      return Match::Partial;
    unsigned char next = static_cast<unsigned char>(pending_[start + index]);
    if ((next & 0xC0) != 0x80) {
      *length = index;
      return Match::Dropped;
    }
    character = (character << 6) | (next & 0x3F);
  }
  *length = count;
  static const char32_t Smallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (character < Smallest[count] || character > 0x10FFFF ||
      (character >= 0xD800 && character <= 0xDFFF) || character < 0xA0)
    return Match::Dropped;
  *event = CharacterEvent(character);
  return Match::Complete;
}

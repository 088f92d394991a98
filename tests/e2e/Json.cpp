/*
 * Parses a text into a TJson tree by recursive descent. One cursor, Pos_, moves forward through
 * the text: Value looks at the next character to choose a branch, calls itself for array items and
 * object members, and leaves strings to String. Errors go through Fail, which throws with the
 * offset the cursor has reached, so no partly built tree is returned. ParseJson creates a parser
 * for a single call, and Find then searches the finished tree.
 */
#include "Json.h"

#include <cstdlib>
#include <stdexcept>

namespace e2e {

namespace {

class TParser {
 public:
  explicit TParser(const std::string& text) : Text_(text) {}

  // White space may follow the value but nothing else: "1 2" fails at offset 2.
  TJson Document() {
    TJson value = Value();
    SkipSpace();
    if (Pos_ != Text_.size()) Fail("text after the value");
    return value;
  }

 private:
  [[noreturn]] void Fail(const std::string& what) const {
    throw std::runtime_error("JSON: " + what + " at offset " + std::to_string(Pos_));
  }

  void SkipSpace() {
    while (Pos_ < Text_.size() && (Text_[Pos_] == ' ' || Text_[Pos_] == '\t' ||
                                   Text_[Pos_] == '\n' || Text_[Pos_] == '\r'))
      ++Pos_;
  }

  // Skips white space but does not consume the character it returns, so callers can test it
  // several times and must advance Pos_ themselves. Inside a string it would swallow blanks, which
  // is why String reads Text_ directly.
  char Peek() {
    SkipSpace();
    if (Pos_ >= Text_.size()) Fail("unexpected end");
    return Text_[Pos_];
  }

  void Expect(char c) {
    if (Peek() != c) Fail(std::string("expected '") + c + "'");
    ++Pos_;
  }

  // Moves the cursor only on a match, so Value can try one word after another from the same place.
  // Near the end of the text the comparison sees a shorter piece and simply fails.
  bool Literal(const char* word) {
    const std::string w = word;
    if (Text_.compare(Pos_, w.size(), w) != 0) return false;
    Pos_ += w.size();
    return true;
  }

  TJson Value() {
    TJson v;
    const char c = Peek();
    if (c == '{') {
      v.Kind = TJson::TKind::Object;
      ++Pos_;
      if (Peek() == '}') {
        ++Pos_;
        return v;
      }
      for (;;) {
        if (Peek() != '"') Fail("expected a member name");
        std::string name = String();
        Expect(':');
        v.Members.emplace_back(std::move(name), Value());
        // A comma leads back to the top of the loop, where a name is required, so a trailing comma
        // is an error: {"a":1,} fails at offset 7.
        if (Peek() == ',') {
          ++Pos_;
          continue;
        }
        Expect('}');
        return v;
      }
    }
    if (c == '[') {
      v.Kind = TJson::TKind::Array;
      ++Pos_;
      if (Peek() == ']') {
        ++Pos_;
        return v;
      }
      for (;;) {
        v.Items.push_back(Value());
        if (Peek() == ',') {
          ++Pos_;
          continue;
        }
        Expect(']');
        return v;
      }
    }
    if (c == '"') {
      v.Kind = TJson::TKind::String;
      v.String = String();
      return v;
    }
    if (Literal("true")) {
      v.Kind = TJson::TKind::Bool;
      v.Bool = true;
      return v;
    }
    if (Literal("false")) {
      v.Kind = TJson::TKind::Bool;
      return v;
    }
    // A new TJson already has the kind Null.
    if (Literal("null")) return v;
    // strtod stops at the first character that does not belong to the number, and the distance it
    // covered moves the cursor: "-2.5e1," gives -25 and advances by 6. If it covered nothing, the
    // text matched no kind of value.
    const char* start = Text_.c_str() + Pos_;
    char* end = nullptr;
    v.Number = std::strtod(start, &end);
    if (end == start) Fail("expected a value");
    v.Kind = TJson::TKind::Number;
    Pos_ += static_cast<std::size_t>(end - start);
    return v;
  }

  unsigned Hex4() {
    // Checked once for all four digits, so the loop below can index without a test of its own.
    if (Pos_ + 4 > Text_.size()) Fail("short \\u escape");
    unsigned code = 0;
    for (int i = 0; i < 4; ++i) {
      const char h = Text_[Pos_++];
      code <<= 4;
      if (h >= '0' && h <= '9')
        code |= static_cast<unsigned>(h - '0');
      else if (h >= 'a' && h <= 'f')
        code |= static_cast<unsigned>(h - 'a' + 10);
      else if (h >= 'A' && h <= 'F')
        code |= static_cast<unsigned>(h - 'A' + 10);
      else
        Fail("bad \\u escape");
    }
    return code;
  }

  // Each following byte carries six bits under the mark 0x80, and the first byte's high bits tell
  // the length. 0xE9 becomes 0xC3 0xA9.
  static void PutUtf8(std::string& out, unsigned code) {
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      out += static_cast<char>(0xE0 | (code >> 12));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (code >> 18));
      out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }

  std::string String() {
    Expect('"');
    std::string out;
    for (;;) {
      if (Pos_ >= Text_.size()) Fail("unterminated string");
      const char c = Text_[Pos_++];
      if (c == '"') return out;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (Pos_ >= Text_.size()) Fail("unterminated string");
      const char e = Text_[Pos_++];
      switch (e) {
        case '"':
        case '\\':
        case '/':
          out += e;
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u': {
          unsigned code = Hex4();
          if (code >= 0xD800 && code < 0xDC00 && Text_.compare(Pos_, 2, "\\u") == 0) {
            Pos_ += 2;
            const unsigned low = Hex4();
            if (low < 0xDC00 || low >= 0xE000) Fail("bad surrogate pair");
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
          }
          PutUtf8(out, code);
          break;
        }
        default:
          Fail("bad escape");
      }
    }
  }

  // A reference, so the text must outlive the parser; in ParseJson it does, as the parser is gone
  // when the call returns.
  const std::string& Text_;
  std::size_t Pos_ = 0;
};

}  // namespace

// Members keeps repeated names, and the first one wins here. The pointer leads into this value and
// holds only while Members stays unchanged.
const TJson* TJson::Find(const std::string& name) const {
  for (const auto& [key, value] : Members)
    if (key == name) return &value;
  return nullptr;
}

TJson ParseJson(const std::string& text) { return TParser(text).Document(); }

}  // namespace e2e

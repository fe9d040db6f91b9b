#include "engines/html/HtmlTextStyles.h"

#include <QString>

#include "engines/html/GumboBounded.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace TextCss {

namespace {
constexpr uint64_t HashStart = 14695981039346656037ull, HashStep = 1099511628211ull;
uint64_t Hash(const char *p, size_t n) {
  uint64_t h = HashStart;
  for (size_t i = 0; i < n; ++i)
    h = (h ^ static_cast<unsigned char>(p[i])) * HashStep;
  return h;
}
} // namespace

const PageNames::Slot *PageNames::Find(const char *p, size_t n, uint64_t hash) const {
  if (table.empty())
    return nullptr;
  const size_t mask = table.size() - 1;
  for (size_t i = size_t(hash) & mask;; i = (i + 1) & mask) {
    const Slot &s = table[i];
    if (!s.used)
      return &s;
    if (s.hash == hash && s.size == n && std::memcmp(pool.data() + s.at, p, n) == 0)
      return &s;
  }
}

void PageNames::Insert(const char *p, size_t n, uint64_t hash) {
  if ((count + 1) * 2 > table.size()) {
    std::vector<Slot> old(std::max<size_t>(1024, table.size() * 2));
    old.swap(table);
    const size_t mask = table.size() - 1;
    for (const Slot &s : old)
      if (s.used) {
        size_t i = size_t(s.hash) & mask;
        while (table[i].used)
          i = (i + 1) & mask;
        table[i] = s;
      }
  }
  Slot &s = const_cast<Slot &>(*Find(p, n, hash));
  if (s.used)
    return;
  s = Slot{hash, uint32_t(pool.size()), uint32_t(n), true};
  pool.append(p, n);
  ++count;
}

void PageNames::AddWord(const char *p, size_t n, uint64_t hash, bool wide) {
  if (wide) {
    const std::string folded = QString::fromUtf8(p, qsizetype(n)).toLower().toStdString();
    Insert(folded.data(), folded.size(), Hash(folded.data(), folded.size()));
  }
  Insert(p, n, hash);
}

void PageNames::AddValue(const char *value) {
  // words are mostly in lower case already: read in place, copied only to fold
  std::string lowered;
  for (const char *p = value;;) {
    while (*p && !NameByte(static_cast<unsigned char>(*p)))
      ++p;
    if (!*p)
      return;
    const char *start = p;
    uint64_t hash = HashStart;
    bool upper = false, wide = false;
    for (; *p && NameByte(static_cast<unsigned char>(*p)); ++p) {
      const char l = Lower(*p);
      upper = upper || l != *p;
      wide = wide || static_cast<unsigned char>(*p) >= 0x80;
      hash = (hash ^ static_cast<unsigned char>(l)) * HashStep;
    }
    const size_t n = size_t(p - start);
    if (!upper) {
      AddWord(start, n, hash, wide);
      continue;
    }
    lowered.assign(start, n);
    for (char &c : lowered)
      c = Lower(c);
    AddWord(lowered.data(), n, hash, wide);
  }
}

bool PageNames::Has(const std::string &name) const {
  const Slot *s = Find(name.data(), name.size(), Hash(name.data(), name.size()));
  return s && s->used;
}

PageNames::PageNames(const QByteArray &html) {
  const char *p = html.constData();
  const qsizetype n = html.size();
  bool inTag = false, nameValue = false, wide = false;
  char quote = 0;
  std::string word;
  uint64_t hash = HashStart;
  bool lastClass = false; // the word before was CLASS or ID
  for (qsizetype i = 0; i <= n; ++i) {
    const unsigned char c = i < n ? static_cast<unsigned char>(p[i]) : 0;
    if (i < n && NameByte(c)) {
      const char l = Lower(char(c));
      word += l;
      hash = (hash ^ static_cast<unsigned char>(l)) * HashStep;
      wide = wide || c >= 0x80;
      continue;
    }
    if (!word.empty()) {
      AddWord(word.data(), word.size(), hash, wide);
      lastClass = (word.size() == 5 && std::memcmp(word.data(), "class", 5) == 0) ||
                  (word.size() == 2 && word[0] == 'i' && word[1] == 'd');
      word.clear();
      hash = HashStart;
      wide = false;
    }
    if (quote) {
      if (c == static_cast<unsigned char>(quote))
        quote = 0;
      else if (c == '&' && nameValue)
        usable = false; // only CLASS and ID values name classes and ids
    } else if (inTag) {
      if (c == '>')
        inTag = false;
      else if (c == '=')
        nameValue = lastClass;
      else if (c == '"' || c == '\'')
        quote = char(c);
      else if (c == '&')
        usable = false;
    } else if (c == '<') {
      inTag = true;
    }
  }
}

// The names one selector (without commas) needs; false when it cannot be told.
bool SelectorNeeds(const std::string &s, std::vector<std::string> &out) {
  int depth = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '\\' || c == '"' || c == '\'')
      return false;
    if (c == '[' || c == '(') {
      ++depth;
      continue;
    }
    if (c == ']' || c == ')') {
      if (--depth < 0)
        return false;
      continue;
    }
    if (depth || (c != '.' && c != '#'))
      continue;
    std::string name;
    size_t j = i + 1;
    bool ascii = true;
    for (; j < s.size() && NameByte(static_cast<unsigned char>(s[j])); ++j) {
      ascii = ascii && static_cast<unsigned char>(s[j]) < 0x80;
      name += Lower(s[j]);
    }
    if (j < s.size() && s[j] == '\\')
      return false;
    if (!ascii) // in either case folding litehtml might use
      name = QString::fromUtf8(name.c_str()).toLower().toStdString();
    if (!name.empty())
      out.push_back(std::move(name));
    i = j - 1;
  }
  return depth == 0;
}

// Splits comment-free sheet text the way litehtml's parser walks it: at-rules
// up to ';' or their closing bracket, rules up to the first '}'. False where
// the walk would not be the same for the rules one by one.
bool ParseItems(const std::string &text, std::vector<SheetItem> &items) {
  const char *blanks = " \n\r\t";
  size_t pos = text.find_first_not_of(blanks);
  while (pos != std::string::npos) {
    if (text[pos] == '@') {
      size_t end = text.find_first_of("{;", pos);
      if (end != std::string::npos && text[end] == '{') {
        int level = 0;
        size_t k = end;
        for (; k < text.size(); ++k) {
          if (text[k] == '{')
            ++level;
          else if (text[k] == '}' && --level == 0)
            break;
        }
        end = k < text.size() ? k : std::string::npos;
      }
      if (end == std::string::npos)
        return false;
      SheetItem item{text.substr(pos, end - pos + 1), {}, false, {}};
      if (item.text.compare(0, 6, "@media") == 0) {
        // litehtml parses what lies between the first '{' and the last '}'
        const size_t b1 = item.text.find('{'), b2 = item.text.rfind('}');
        if (b1 != std::string::npos && b2 != std::string::npos && b2 > b1 &&
            ParseItems(item.text.substr(b1 + 1, b2 - b1 - 1), item.inner)) {
          item.text.resize(b1 + 1);
          item.block = true;
        } else {
          item.inner.clear();
        }
      }
      items.push_back(std::move(item));
      pos = text.find_first_not_of(blanks, end + 1);
      continue;
    }
    const size_t open = text.find('{', pos), close = text.find('}', pos);
    if (open == std::string::npos || close == std::string::npos || close < open)
      return false;
    SheetItem item{text.substr(pos, close - pos + 1), {}, false, {}};
    const std::string selectors = text.substr(pos, open - pos);
    bool always = false;
    size_t from = 0;
    while (!always) {
      const size_t comma = selectors.find(',', from);
      std::vector<std::string> needs;
      if (!SelectorNeeds(selectors.substr(from, comma == std::string::npos ? std::string::npos : comma - from),
                         needs) ||
          needs.empty())
        always = true;
      else
        item.needs.push_back(std::move(needs));
      if (comma == std::string::npos)
        break;
      from = comma + 1;
    }
    if (always)
      item.needs.clear();
    items.push_back(std::move(item));
    pos = text.find_first_not_of(blanks, close + 1);
  }
  return true;
}

ParsedSheet ParseSheet(const std::string &source) {
  ParsedSheet sheet;
  sheet.source = source;
  std::string text = source;
  for (size_t c = text.find("/*"); c != std::string::npos; c = text.find("/*")) {
    const size_t e = text.find("*/", c + 2);
    if (e == std::string::npos)
      return sheet; // litehtml's own handling decides
    text.erase(c, e - c + 2);
  }
  sheet.filterable = ParseItems(text, sheet.items);
  return sheet;
}

bool Keep(const SheetItem &item, const PageNames &names) {
  if (item.needs.empty())
    return true;
  for (const std::vector<std::string> &selector : item.needs) {
    bool all = true;
    for (const std::string &n : selector)
      if (!names.Has(n)) {
        all = false;
        break;
      }
    if (all)
      return true;
  }
  return false;
}

void AppendKept(const std::vector<SheetItem> &items, const PageNames &names, std::string &out) {
  for (const SheetItem &item : items) {
    if (!Keep(item, names))
      continue;
    out += item.text;
    if (item.block) {
      out += '\n';
      AppendKept(item.inner, names, out);
      out += '}';
    }
    out += '\n';
  }
}

namespace {

std::string Trim(const std::string &s) {
  const size_t b = s.find_first_not_of(" \t\r\n\f");
  if (b == std::string::npos)
    return {};
  return s.substr(b, s.find_last_not_of(" \t\r\n\f") - b + 1);
}

std::string LowerString(std::string s) {
  for (char &c : s)
    c = Lower(c);
  return s;
}

int PropOf(const std::string &name) {
  if (name == "display")
    return Display;
  if (name == "float")
    return Float;
  if (name == "position")
    return Position;
  if (name == "white-space")
    return WhiteSpace;
  if (name == "content")
    return Content;
  return -1;
}

// One compound selector from s at i; false when this road cannot read it.
bool ReadCompound(const std::string &s, size_t &i, Compound &c, int &pseudo, int &specificity) {
  auto name = [&](std::string &out) {
    const size_t start = i;
    while (i < s.size() && NameByte(static_cast<unsigned char>(s[i])) && static_cast<unsigned char>(s[i]) < 0x80)
      out += Lower(s[i++]);
    return i > start && (i >= s.size() || static_cast<unsigned char>(s[i]) < 0x80);
  };
  bool any = false;
  if (i < s.size() && s[i] == '*') {
    ++i;
    any = true;
  } else if (i < s.size() && NameByte(static_cast<unsigned char>(s[i]))) {
    if (!name(c.tag))
      return false;
    specificity += 1;
    any = true;
  }
  while (i < s.size()) {
    const char ch = s[i];
    if (ch == '.' || ch == '#') {
      ++i;
      std::string n;
      if (!name(n))
        return false;
      if (ch == '.') {
        c.classes.push_back(n);
        specificity += 100;
      } else {
        if (!c.id.empty())
          return false;
        c.id = n;
        specificity += 10000;
      }
    } else if (ch == '[') {
      ++i;
      std::string a, v = "\x01";
      if (!name(a))
        return false;
      if (i < s.size() && s[i] == '=') {
        ++i;
        v.clear();
        if (i < s.size() && (s[i] == '"' || s[i] == '\'')) {
          const char q = s[i++];
          const size_t e = s.find(q, i);
          if (e == std::string::npos)
            return false;
          v = s.substr(i, e - i);
          i = e + 1;
        } else {
          while (i < s.size() && s[i] != ']')
            v += s[i++];
        }
      }
      if (i >= s.size() || s[i] != ']' || v.find('\\') != std::string::npos)
        return false;
      ++i;
      c.attrs.push_back({a, v});
      specificity += 100;
    } else if (ch == ':') {
      ++i;
      bool element = false;
      if (i < s.size() && s[i] == ':') {
        ++i;
        element = true;
      }
      std::string p;
      if (!name(p))
        return false;
      specificity += 100;
      if (i < s.size() && s[i] == '(') {
        const size_t close = s.find(')', i);
        if (close == std::string::npos || element)
          return false;
        const std::string arg = Trim(s.substr(i + 1, close - i - 1));
        i = close + 1;
        if (p == "nth-child" && !arg.empty() && arg.size() < 5 &&
            arg.find_first_not_of("0123456789") == std::string::npos) {
          c.nthChild = std::stoi(arg);
          if (c.nthChild < 1)
            return false;
        } else if (p == "not") {
          // one class, id or tag
          size_t k = 0;
          Compound inner;
          int innerPseudo = 0, innerSpec = 0;
          if (!ReadCompound(arg, k, inner, innerPseudo, innerSpec) || k != arg.size() || innerPseudo || inner.never ||
              inner.link || inner.empty || inner.nthChild || !inner.attrs.empty() || inner.firstChild ||
              inner.lastChild || inner.firstOfType || inner.lastOfType || !inner.nots.empty() ||
              inner.tag.size() + inner.id.size() + inner.classes.size() == 0)
            return false;
          c.nots.push_back(std::move(inner));
        } else {
          return false;
        }
        any = true;
        continue;
      }
      if (p == "before" || p == "after") {
        if (pseudo)
          return false;
        pseudo = p == "before" ? 1 : 2;
      } else if (element) {
        return false;
      } else if (p == "hover" || p == "active" || p == "focus" || p == "visited") {
        c.never = true;
      } else if (p == "link") {
        c.link = true;
      } else if (p == "empty") {
        c.empty = true;
      } else if (p == "first-child") {
        c.firstChild = true;
      } else if (p == "last-child") {
        c.lastChild = true;
      } else if (p == "first-of-type") {
        c.firstOfType = true;
      } else if (p == "last-of-type") {
        c.lastOfType = true;
      } else {
        return false;
      }
    } else {
      break;
    }
    any = true;
  }
  return any;
}

bool ReadSelector(const std::string &text, Selector &sel) {
  const std::string s = Trim(text);
  size_t i = 0;
  while (true) {
    Compound c;
    if (sel.pseudo || !ReadCompound(s, i, c, sel.pseudo, sel.specificity))
      return false;
    if (sel.pseudo && c.empty)
      c.never = true; // litehtml 0.6 generates nothing for :empty:after
    sel.parts.push_back(std::move(c));
    size_t j = i;
    while (j < s.size() && (s[j] == ' ' || s[j] == '\t' || s[j] == '\n' || s[j] == '\r' || s[j] == '\f'))
      ++j;
    if (j >= s.size())
      return true;
    char comb = ' ';
    if (s[j] == '>') {
      comb = '>';
      ++j;
      while (j < s.size() && (s[j] == ' ' || s[j] == '\t' || s[j] == '\n' || s[j] == '\r' || s[j] == '\f'))
        ++j;
    } else if (s[j] == '~') {
      comb = '~';
      ++j;
      while (j < s.size() && (s[j] == ' ' || s[j] == '\t' || s[j] == '\n' || s[j] == '\r' || s[j] == '\f'))
        ++j;
    } else if (j == i) {
      return false; // '+' and anything else
    }
    sel.combinators.push_back(comb);
    i = j;
  }
}

} // namespace

int MediaApplies(const std::string &text, int width) {
  const std::string all = LowerString(Trim(text));
  if (all.empty())
    return 1;
  int result = 0;
  size_t from = 0;
  while (true) {
    const size_t comma = all.find(',', from);
    std::string q = Trim(all.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
    int one = 1;
    if (q.rfind("only ", 0) == 0)
      q = Trim(q.substr(5));
    size_t k = 0;
    bool first = true;
    while (k < q.size() && one == 1) {
      if (!first) {
        if (q.compare(k, 3, "and") != 0)
          return -1;
        k = q.find_first_not_of(' ', k + 3);
        if (k == std::string::npos)
          return -1;
      }
      first = false;
      if (q[k] == '(') {
        const size_t e = q.find(')', k);
        if (e == std::string::npos)
          return -1;
        const std::string f = q.substr(k + 1, e - k - 1);
        const size_t colon = f.find(':');
        if (colon == std::string::npos)
          return -1;
        const std::string feature = Trim(f.substr(0, colon)), value = Trim(f.substr(colon + 1));
        if (value.size() < 3)
          return -1;
        const std::string unit = value.substr(value.size() - 2), digits = value.substr(0, value.size() - 2);
        if (digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 6)
          return -1;
        int px = std::stoi(digits);
        if (unit == "in")
          px *= 96;
        else if (unit == "pt")
          px = px * 96 / 72;
        else if (unit != "px")
          return -1;
        const int device = 1280; // what the view tells litehtml
        if (feature == "max-width")
          one = width <= px ? 1 : 0;
        else if (feature == "min-width")
          one = width >= px ? 1 : 0;
        else if (feature == "max-device-width")
          one = device <= px ? 1 : 0;
        else if (feature == "min-device-width")
          one = device >= px ? 1 : 0;
        else
          return -1;
        k = e + 1;
      } else {
        size_t e = k;
        while (e < q.size() && q[e] != ' ')
          ++e;
        const std::string type = q.substr(k, e - k);
        if (type == "print" || type == "handheld" || type == "tv" || type == "projection" || type == "speech")
          one = 0;
        else if (type != "screen" && type != "all")
          return -1;
        k = e;
      }
      k = q.find_first_not_of(' ', k);
      if (k == std::string::npos)
        break;
    }
    if (one == 1)
      result = 1;
    if (comma == std::string::npos)
      break;
    from = comma + 1;
  }
  return result;
}

namespace {

void ReadRuleItem(const std::string &item, int media, std::vector<Entry> &out) {
  const size_t open = item.find('{');
  Entry e;
  Rule &r = e.rule;
  r.media = media == 0 ? 0 : 1;
  r.uncertain = media < 0;
  if (!ReadDecls(item.substr(open + 1, item.size() - open - 2), r.decls))
    r.uncertain = true;
  if (r.decls.empty() && !r.uncertain)
    return; // nothing that decides the text
  const std::string selectors = item.substr(0, open);
  r.text = selectors;
  bool always = false;
  size_t from = 0;
  while (true) {
    const size_t comma = selectors.find(',', from);
    const std::string part = selectors.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
    std::vector<std::string> needs;
    const bool told = SelectorNeeds(part, needs) && !needs.empty();
    Selector sel;
    if (ReadSelector(part, sel))
      r.selectors.push_back(std::move(sel));
    else if (told)
      r.unsureNeeds.push_back(needs); // cannot be read, but may not matter on a page
    else
      r.uncertain = true;
    if (told)
      r.needs.push_back(std::move(needs));
    else
      always = true;
    if (comma == std::string::npos)
      break;
    from = comma + 1;
  }
  if (always)
    r.needs.clear();
  out.push_back(std::move(e));
}

bool ReadEntries(const std::vector<SheetItem> &items, int media, int width, std::vector<Entry> &out) {
  for (const SheetItem &item : items) {
    if (item.text.empty())
      continue;
    if (item.text[0] != '@') {
      ReadRuleItem(item.text, media, out);
      continue;
    }
    if (item.block) {
      const int inner = MediaApplies(item.text.substr(6, item.text.size() - 7), width);
      if (!ReadEntries(item.inner, media == 1 ? inner : media < 0 || inner < 0 ? -1 : 0, width, out))
        return false;
      continue;
    }
    if (item.text.compare(0, 7, "@import") == 0) {
      // @import url(x) or "x", with an optional media list
      std::string rest = Trim(item.text.substr(7, item.text.size() - 8));
      std::string url;
      if (rest.compare(0, 4, "url(") == 0) {
        const size_t e = rest.find(')');
        if (e == std::string::npos)
          return false;
        url = Trim(rest.substr(4, e - 4));
        rest = Trim(rest.substr(e + 1));
      } else if (!rest.empty() && (rest[0] == '"' || rest[0] == '\'')) {
        const size_t e = rest.find(rest[0], 1);
        if (e == std::string::npos)
          return false;
        url = rest.substr(0, e + 1);
        rest = Trim(rest.substr(e + 1));
      } else {
        return false;
      }
      if (!rest.empty() || media != 1)
        return false;
      Entry e;
      e.import = true;
      e.url = url;
      out.push_back(std::move(e));
      continue;
    }
    if (item.text.compare(0, 8, "@charset") == 0 || item.text.compare(0, 10, "@font-face") == 0 ||
        item.text.compare(0, 5, "@page") == 0)
      continue;
    return false;
  }
  return true;
}

} // namespace

bool ReadDecls(const std::string &body, std::vector<Decl> &out) {
  size_t from = 0;
  while (from <= body.size()) {
    const size_t semi = body.find(';', from);
    const std::string decl = body.substr(from, semi == std::string::npos ? std::string::npos : semi - from);
    from = semi == std::string::npos ? body.size() + 1 : semi + 1;
    const size_t colon = decl.find(':');
    if (colon == std::string::npos)
      continue;
    const int prop = PropOf(LowerString(Trim(decl.substr(0, colon))));
    if (prop < 0)
      continue;
    std::string value = Trim(decl.substr(colon + 1));
    if (value.find_first_of("\"'\\{}") != std::string::npos && prop != Content)
      return false;
    // litehtml reads the value up to a '!', important only when "important" follows
    bool important = false;
    const size_t bang = value.find('!');
    if (bang != std::string::npos) {
      important = LowerString(Trim(value.substr(bang + 1))) == "important";
      value = Trim(value.substr(0, bang));
    }
    if (prop == Content &&
        std::count(value.begin(), value.end(), '"') + std::count(value.begin(), value.end(), '\'') > 2)
      return false;
    out.push_back({Prop(prop), value, important});
  }
  return true;
}

bool ContentText(const std::string &value, QString &text) {
  text.clear();
  if (value.empty() || value == "none" || value == "normal")
    return true;
  if (value.size() < 2 || (value[0] != '"' && value[0] != '\'') || value.back() != value[0])
    return false;
  const std::string s = value.substr(1, value.size() - 2);
  std::string utf8;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == value[0])
      return false;
    if (s[i] != '\\') {
      utf8 += s[i];
      continue;
    }
    size_t j = i + 1;
    unsigned code = 0;
    while (j < s.size() && j < i + 7 && std::isxdigit(static_cast<unsigned char>(s[j])))
      code =
          code * 16 + unsigned(std::isdigit(static_cast<unsigned char>(s[j])) ? s[j] - '0' : (s[j] | 0x20) - 'a' + 10),
      ++j;
    if (j == i + 1 || code == 0 || code > 0x10FFFF)
      return false;
    if (j < s.size() && s[j] == ' ')
      ++j;
    const char32_t one = char32_t(code);
    utf8 += QString::fromUcs4(&one, 1).toStdString();
    i = j - 1;
  }
  text = QString::fromStdString(utf8);
  return true;
}

Sheet ReadSheet(const std::string &source, int width) {
  Sheet sheet;
  sheet.source = source;
  const ParsedSheet parsed = ParseSheet(source);
  if (parsed.filterable)
    sheet.readable = ReadEntries(parsed.items, 1, width, sheet.entries);
  return sheet;
}

std::shared_ptr<const Sheet> SheetCache::Get(const std::string &path, const std::string &source, int width) {
  const std::string key = std::to_string(width) + '\n' + path;
  {
    std::lock_guard<std::mutex> lock(mutex);
    auto it = sheets.find(key);
    if (it != sheets.end() && it->second->source == source)
      return it->second;
  }
  auto sheet = std::make_shared<const Sheet>(ReadSheet(source, width));
  std::lock_guard<std::mutex> lock(mutex);
  if (sheets.size() >= 256)
    sheets.clear();
  sheets[key] = sheet;
  return sheet;
}

bool SheetCache::Linked(const std::string &address, std::string &text, std::string &path) {
  std::lock_guard<std::mutex> lock(mutex);
  auto it = linked.find(address);
  if (it == linked.end())
    return false;
  text = it->second.first;
  path = it->second.second;
  return true;
}

void SheetCache::RememberLinked(const std::string &address, const std::string &text, const std::string &path) {
  std::lock_guard<std::mutex> lock(mutex);
  if (linked.size() >= 256)
    linked.clear();
  linked[address] = {text, path};
}

bool SheetCache::LinkedSheet(const std::string &address, int width, std::shared_ptr<const Sheet> &sheet,
                             std::string &path) {
  std::lock_guard<std::mutex> lock(mutex);
  auto it = linkedSheets.find({address, width});
  if (it == linkedSheets.end())
    return false;
  sheet = it->second.first;
  path = it->second.second;
  return true;
}

void SheetCache::RememberLinkedSheet(const std::string &address, int width, std::shared_ptr<const Sheet> sheet,
                                     const std::string &path) {
  std::lock_guard<std::mutex> lock(mutex);
  if (linkedSheets.size() >= 256)
    linkedSheets.clear();
  linkedSheets[{address, width}] = {std::move(sheet), path};
}

std::shared_ptr<const Sheet> SheetCache::Inline(const std::string &text, int width) {
  {
    std::lock_guard<std::mutex> lock(mutex);
    auto it = inlineSheets.find(text);
    if (it != inlineSheets.end() && it->second.first == width)
      return it->second.second;
  }
  auto sheet = std::make_shared<const Sheet>(ReadSheet(text, width));
  std::lock_guard<std::mutex> lock(mutex);
  if (inlineSheets.size() >= 256)
    inlineSheets.clear();
  inlineSheets[text] = {width, sheet};
  return sheet;
}

// --- matching -----------------------------------------------------------------

namespace {

const char *Attr(const GumboNode *n, const char *name) {
  const GumboAttribute *a = FindAttribute(n->v.element.attributes, name);
  return a ? a->value : nullptr;
}

// The element's tag name as litehtml reads it, empty for one gumbo does not know.
const char *TagOf(const GumboNode *n) {
  if (n->v.element.tag == GUMBO_TAG_UNKNOWN)
    return "";
  return gumbo_normalized_tagname(n->v.element.tag);
}

bool HasClass(const char *value, const std::string &cls) {
  if (!value)
    return false;
  const char *p = value;
  while (*p) {
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f')
      ++p;
    const char *start = p;
    while (*p && *p != ' ' && *p != '\t' && *p != '\n' && *p != '\r' && *p != '\f')
      ++p;
    if (size_t(p - start) == cls.size()) {
      bool same = true;
      for (size_t k = 0; k < cls.size() && same; ++k)
        same = Lower(start[k]) == cls[k];
      if (same)
        return true;
    }
  }
  return false;
}

bool SameLower(const char *a, const std::string &b) {
  if (!a || std::strlen(a) != b.size())
    return false;
  for (size_t k = 0; k < b.size(); ++k)
    if (Lower(a[k]) != b[k])
      return false;
  return true;
}

thread_local bool unsureMatch = false;

// Whether n is the first (or last) of its siblings that count: elements and
// comments, or elements of its own tag.
bool EdgeChild(const GumboNode *n, bool last, bool ofType) {
  const GumboNode *p = n->parent;
  if (!p || p->type != GUMBO_NODE_ELEMENT) {
    unsureMatch = true;
    return false;
  }
  const GumboVector &kids = p->v.element.children;
  for (unsigned k = 0; k < kids.length; ++k) {
    const GumboNode *c = static_cast<const GumboNode *>(kids.data[last ? kids.length - 1 - k : k]);
    if (ofType ? c->type == GUMBO_NODE_ELEMENT && c->v.element.tag == n->v.element.tag &&
                     (c->v.element.tag != GUMBO_TAG_UNKNOWN || c == n)
               : c->type == GUMBO_NODE_ELEMENT || c->type == GUMBO_NODE_COMMENT)
      return c == n;
  }
  return false;
}

bool CompoundMatches(const Compound &c, const GumboNode *n);

bool CompoundMatches(const Compound &c, const GumboNode *n) {
  if (c.never || n->type != GUMBO_NODE_ELEMENT)
    return false;
  if (c.empty) {
    bool blanks = false;
    for (unsigned i = 0; i < n->v.element.children.length; ++i) {
      const GumboNode *k = static_cast<const GumboNode *>(n->v.element.children.data[i]);
      if (k->type == GUMBO_NODE_WHITESPACE)
        blanks = true;
      else if (k->type != GUMBO_NODE_COMMENT)
        return false;
    }
    if (blanks) {
      unsureMatch = true; // litehtml's answer for blanks alone is not certain here
      return false;
    }
  }
  if (!c.tag.empty() && TagOf(n) != c.tag)
    return false;
  if (c.nthChild) {
    const GumboNode *p = n->parent;
    if (!p || p->type != GUMBO_NODE_ELEMENT) {
      unsureMatch = true;
      return false;
    }
    int at = 0;
    const GumboVector &kids = p->v.element.children;
    for (unsigned k = 0; k < kids.length; ++k) {
      const GumboNode *x = static_cast<const GumboNode *>(kids.data[k]);
      if (x->type == GUMBO_NODE_ELEMENT || x->type == GUMBO_NODE_COMMENT)
        ++at;
      if (x == n)
        break;
    }
    if (at != c.nthChild)
      return false;
  }
  for (const Compound &no : c.nots)
    if (CompoundMatches(no, n))
      return false;
  if ((c.firstChild && !EdgeChild(n, false, false)) || (c.lastChild && !EdgeChild(n, true, false)) ||
      (c.firstOfType && !EdgeChild(n, false, true)) || (c.lastOfType && !EdgeChild(n, true, true)))
    return false;
  if (c.link && (n->v.element.tag != GUMBO_TAG_A || !Attr(n, "href")))
    return false;
  if (!c.id.empty() && !SameLower(Attr(n, "id"), c.id))
    return false;
  if (!c.classes.empty()) {
    const char *cls = Attr(n, "class");
    for (const std::string &k : c.classes)
      if (!HasClass(cls, k))
        return false;
  }
  for (const auto &[a, v] : c.attrs) {
    const char *have = Attr(n, a.c_str());
    if (!have || (v != "\x01" && v != have))
      return false;
  }
  return true;
}

const GumboNode *ParentElement(const GumboNode *n) {
  const GumboNode *p = n->parent;
  return p && p->type == GUMBO_NODE_ELEMENT ? p : nullptr;
}

bool MatchFrom(const Selector &s, int part, const GumboNode *n) {
  if (!CompoundMatches(s.parts[size_t(part)], n))
    return false;
  if (part == 0)
    return true;
  const char comb = s.combinators[size_t(part - 1)];
  if (comb == '~') {
    const GumboNode *p = n->parent;
    if (!p || p->type != GUMBO_NODE_ELEMENT)
      return false;
    for (unsigned k = 0; k < n->index_within_parent && k < p->v.element.children.length; ++k) {
      const GumboNode *x = static_cast<const GumboNode *>(p->v.element.children.data[k]);
      if (x->type == GUMBO_NODE_ELEMENT && MatchFrom(s, part - 1, x))
        return true;
    }
    return false;
  }
  for (const GumboNode *p = ParentElement(n); p; p = ParentElement(p)) {
    if (MatchFrom(s, part - 1, p))
      return true;
    if (comb == '>')
      return false;
  }
  return false;
}

} // namespace

bool Matches(const Selector &s, const GumboInternalNode *node) {
  return MatchFrom(s, int(s.parts.size()) - 1, reinterpret_cast<const GumboNode *>(node));
}

void PageRules::Add(const Rule &rule) {
  for (const Selector &s : rule.selectors) {
    order.push_back({&rule, &s, int(order.size())});
    pseudos = pseudos || s.pseudo != 0;
  }
}

void PageRules::Finish() {
  std::stable_sort(order.begin(), order.end(),
                   [](const Item &a, const Item &b) { return a.selector->specificity < b.selector->specificity; });
  for (size_t i = 0; i < order.size(); ++i) {
    const Compound &c = order[i].selector->parts.back();
    Index &index = order[i].selector->pseudo ? pseudo : plain;
    if (!c.id.empty())
      index.byId.emplace(c.id, int(i));
    else if (!c.classes.empty())
      index.byClass.emplace(c.classes.front(), int(i));
    else if (!c.tag.empty()) {
      // a name gumbo does not know matches no element
      const GumboTag tag = gumbo_tag_enum(c.tag.c_str());
      if (tag != GUMBO_TAG_UNKNOWN && c.tag == gumbo_normalized_tagname(tag)) {
        if (index.byTag.size() <= size_t(tag))
          index.byTag.resize(size_t(tag) + 1);
        index.byTag[size_t(tag)].push_back(int(i));
      }
      index.tags = true;
    } else {
      index.any.push_back(int(i));
      universal = true;
    }
  }
}

void PageRules::Candidates(const GumboInternalNode *node, const Index &index, std::vector<int> &out) const {
  const GumboNode *n = reinterpret_cast<const GumboNode *>(node);
  out = index.any;
  if (index.byId.empty() && index.byClass.empty() && !index.tags)
    return;
  if (!index.byId.empty())
    if (const char *id = Attr(n, "id")) {
      auto range = index.byId.equal_range(LowerString(id));
      for (auto it = range.first; it != range.second; ++it)
        out.push_back(it->second);
    }
  if (!index.byClass.empty())
    if (const char *cls = Attr(n, "class")) {
      // a class written twice gives its rules twice: dropped after the sort
      const char *p = cls;
      std::string k;
      while (*p) {
        while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f')
          ++p;
        k.clear();
        while (*p && *p != ' ' && *p != '\t' && *p != '\n' && *p != '\r' && *p != '\f')
          k += Lower(*p++);
        if (k.empty())
          continue;
        auto range = index.byClass.equal_range(k);
        for (auto it = range.first; it != range.second; ++it)
          out.push_back(it->second);
      }
    }
  const size_t tag = size_t(n->v.element.tag);
  if (tag < index.byTag.size() && n->v.element.tag != GUMBO_TAG_UNKNOWN)
    out.insert(out.end(), index.byTag[tag].begin(), index.byTag[tag].end());
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
}

const std::vector<int> &PageRules::PseudoCandidates(const GumboInternalNode *node) const {
  // an element is asked about ::before and ::after, and cascaded for those present
  if (node != pseudoNode) {
    Candidates(node, pseudo, pseudoScratch);
    pseudoNode = node;
  }
  return pseudoScratch;
}

void PageRules::Cascade(const GumboInternalNode *node, int pseudo, std::string values[PropCount],
                        bool important[PropCount]) const {
  unsureMatch = false;
  const std::vector<int> &candidates = pseudo ? PseudoCandidates(node) : scratch;
  if (!pseudo)
    Candidates(node, plain, scratch);
  for (int i : candidates) {
    const Item &item = order[size_t(i)];
    if (item.selector->pseudo != pseudo || item.rule->media != 1 || !Matches(*item.selector, node))
      continue;
    for (const Decl &d : item.rule->decls)
      if (values[d.prop].empty() || !important[d.prop] || d.important) {
        values[d.prop] = d.value;
        important[d.prop] = d.important;
      }
  }
  unsure = unsure || unsureMatch;
}

bool PageRules::HasPseudo(const GumboInternalNode *node, int pseudo) const {
  unsureMatch = false;
  const std::vector<int> &candidates = PseudoCandidates(node);
  bool found = false;
  for (int i : candidates) {
    const Item &item = order[size_t(i)];
    if (item.selector->pseudo == pseudo && item.rule->media == 1 && Matches(*item.selector, node)) {
      found = true;
      break;
    }
  }
  unsure = unsure || unsureMatch;
  return found;
}

} // namespace TextCss

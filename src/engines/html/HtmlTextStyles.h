#pragma once
// Style sheets as the index builder's text roads read them: split the way
// litehtml's parser walks them, rules told apart by the classes and ids
// they name, and the few properties that decide what text a page shows
// (display, float, position, white-space, generated content) with the
// selectors whose matching is certain.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

struct GumboInternalNode;

namespace TextCss {

inline bool NameByte(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
         c >= 0x80;
}

inline char Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// Every run of name bytes in the page, in lower case: a superset of its
// classes and ids. Not usable when a tag holds an entity that could
// spell a class the source does not show.
struct PageNames {
  bool usable = true;

  explicit PageNames(const QByteArray &html);
  // Filled from the parsed page's CLASS and ID values with AddValue: the
  // names its elements carry, split and folded as the scan splits them.
  PageNames() = default;
  void AddValue(const char *value);
  bool Has(const std::string &name) const;

private:
  // A page has millions of words and few distinct ones: an open table of
  // hashes made while scanning, the names back to back.
  struct Slot {
    uint64_t hash = 0;
    uint32_t at = 0, size = 0;
    bool used = false;
  };
  std::vector<Slot> table;
  std::string pool;
  size_t count = 0;

  void Insert(const char *p, size_t n, uint64_t hash);
  void AddWord(const char *p, size_t n, uint64_t hash, bool wide);
  const Slot *Find(const char *p, size_t n, uint64_t hash) const;
};

// One rule of a sheet as litehtml splits it, with the classes and ids each of
// its comma-separated selectors needs.
struct SheetItem {
  std::string text;
  std::vector<std::vector<std::string>> needs; // empty: always kept
  // An @media block whose rules are filtered one by one: text is its head up
  // to the opening bracket.
  bool block = false;
  std::vector<SheetItem> inner;
};

struct ParsedSheet {
  std::string source;
  std::vector<SheetItem> items;
  bool filterable = false;
};

// The names one selector (without commas) needs; false when it cannot be told.
bool SelectorNeeds(const std::string &s, std::vector<std::string> &out);
// Splits comment-free sheet text into items; false where litehtml would walk
// it otherwise.
bool ParseItems(const std::string &text, std::vector<SheetItem> &items);
ParsedSheet ParseSheet(const std::string &source);
// Whether some selector of the item may match on the page.
bool Keep(const SheetItem &item, const PageNames &names);
void AppendKept(const std::vector<SheetItem> &items, const PageNames &names, std::string &out);

// --- the text-deciding properties -----------------------------------------

enum Prop { Display, Float, Position, WhiteSpace, Content, PropCount };

struct Decl {
  Prop prop;
  std::string value;
  bool important;
};

struct Compound {
  std::string tag; // lower case, empty for any
  std::string id;  // lower case
  std::vector<std::string> classes;
  std::vector<std::pair<std::string, std::string>> attrs; // value "\x01": present
  bool link = false;                                      // :link
  bool never = false;                                     // :hover and its kin
  bool empty = false;                                     // :empty
  // :first-child, :last-child (litehtml counts elements and comments, not
  // text), :first-of-type, :last-of-type
  bool firstChild = false, lastChild = false, firstOfType = false, lastOfType = false;
  int nthChild = 0;           // :nth-child(n), counted as :first-child counts
  std::vector<Compound> nots; // :not() of one class, id or tag
};

struct Selector {
  std::vector<Compound> parts;   // the subject last
  std::vector<char> combinators; // between parts[i] and parts[i + 1]: ' ', '>' or '~'
  int pseudo = 0;                // 1 ::before, 2 ::after
  int specificity = 0;
};

struct Rule {
  std::vector<Selector> selectors;
  std::vector<Decl> decls;
  std::vector<std::vector<std::string>> needs;
  bool uncertain = false;                            // a selector, value or media query this road cannot read
  std::vector<std::vector<std::string>> unsureNeeds; // of selectors it cannot read but may tell apart
  int media = 1;                                     // 1 applies, 0 does not (print)
  std::string text;                                  // the selectors as written
};

// A sheet's rules and imports in order.
struct Entry {
  bool import = false;
  std::string url; // of an import
  Rule rule;
};

struct Sheet {
  std::string source;
  std::vector<Entry> entries;
  bool readable = false;
};

// A media query list at width pixels on a screen: 1 true, 0 false, -1 unknown.
int MediaApplies(const std::string &text, int width);
// Reads the relevant rules of a sheet (comments and all) for a page laid out
// at width pixels.
Sheet ReadSheet(const std::string &source, int width);
// Reads a declaration block (a style attribute); false when it cannot.
bool ReadDecls(const std::string &body, std::vector<Decl> &out);
// The text of a content value; false when it is not plain strings.
bool ContentText(const std::string &value, QString &text);

// Parsed sheets by file, for all pages and threads of a build.
class SheetCache {
public:
  std::shared_ptr<const Sheet> Get(const std::string &path, const std::string &source, int width);
  // The text and path a linked sheet's address read as, once per build (the
  // disc does not change under it); false when not read yet.
  bool Linked(const std::string &address, std::string &text, std::string &path);
  void RememberLinked(const std::string &address, const std::string &text, const std::string &path);
  // The same address read for a width: its sheet (null for an empty text)
  // and path, without the text copied and compared for every page.
  bool LinkedSheet(const std::string &address, int width, std::shared_ptr<const Sheet> &sheet, std::string &path);
  void RememberLinkedSheet(const std::string &address, int width, std::shared_ptr<const Sheet> sheet,
                           const std::string &path);
  // The sheet of a STYLE element's text, read once.
  std::shared_ptr<const Sheet> Inline(const std::string &text, int width);

private:
  std::mutex mutex;
  std::map<std::string, std::shared_ptr<const Sheet>> sheets;
  std::map<std::string, std::pair<std::string, std::string>> linked;
  std::map<std::pair<std::string, int>, std::pair<std::shared_ptr<const Sheet>, std::string>> linkedSheets;
  std::unordered_map<std::string, std::pair<int, std::shared_ptr<const Sheet>>> inlineSheets;
};

// The author rules of one page, sorted as litehtml applies them, with
// matching against the parsed tree.
class PageRules {
public:
  void Add(const Rule &rule); // in sheet order
  void Finish();
  bool Empty() const { return order.empty(); }
  // Cascades the rules matching node (pseudo 0: the element itself) into
  // values (empty: not set) and importance.
  void Cascade(const GumboInternalNode *node, int pseudo, std::string values[PropCount],
               bool important[PropCount]) const;
  // Whether any rule matches node's ::before (1) or ::after (2).
  bool HasPseudo(const GumboInternalNode *node, int pseudo) const;
  bool universal = false;      // a rule whose subject is any element
  bool pseudos = false;        // a rule for ::before or ::after
  mutable bool unsure = false; // a match this road could not tell

private:
  struct Item {
    const Rule *rule;
    const Selector *selector;
    int order;
  };
  std::vector<Item> order;
  std::vector<std::shared_ptr<const Rule>> own;
  // Rules for the element and for ::before/::after apart: most elements
  // are asked about their pseudo elements, few rules have any.
  struct Index {
    std::unordered_multimap<std::string, int> byId, byClass;
    std::vector<std::vector<int>> byTag; // by gumbo's tag number
    bool tags = false;
    std::vector<int> any;
  };
  Index plain, pseudo;
  mutable std::vector<int> scratch;       // the candidates of one element, kept for the next
  mutable std::vector<int> pseudoScratch; // those for the pseudo elements of pseudoNode
  mutable const GumboInternalNode *pseudoNode = nullptr;
  const std::vector<int> &PseudoCandidates(const GumboInternalNode *node) const;
  void Candidates(const GumboInternalNode *node, const Index &index, std::vector<int> &out) const;
};

bool Matches(const Selector &s, const GumboInternalNode *node);

} // namespace TextCss

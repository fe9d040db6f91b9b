// The query language on arbitrary input: the first line is the query, the
// rest a document's bytes. Parsing must never raise; evaluating a query that
// parsed must never pop an empty stack.
#include "search/TextSearch/SimpleParser.h"

#include "platform/Codec.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const QByteArray input(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
  const qsizetype nl = input.indexOf('\n');
  const QByteArray query = nl < 0 ? input : input.left(nl);
  const QByteArray document = nl < 0 ? QByteArray() : input.mid(nl + 1);
  static TParser parser; // reused for every search, as the program does
  parser.SetText(DecodeWin1252(query));
  parser.Parse();
  if (parser.Errors().isEmpty()) {
    try {
      parser.EvaluateBytes(document);
    } catch (const EStackError &) {
      std::abort(); // a valid parse popped an empty stack
    }
  } else {
    try {
      parser.EvaluateBytes(document);
    } catch (const EStackError &) {
      // expected for some rejected queries; the program never evaluates them
    }
  }
  return 0;
}

#pragma once
// The link test of the source editor and of `lumarix --check-links`, without
// a window. The editor's rule: every tag whose first seven characters,
// upper-cased (a-z only), are "<A HREF" is a link; its address is the text
// between the tag's first two double quotes; it is faulty when no file exists
// at the page's folder + address (a leading "/" dropped) and the address holds
// no "#". Lookups go through Files::Resolve, so letter case does not matter.

#include "platform/Files.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

namespace LinkCheck {

// The addresses of the text's link tags in text order, in capitals (a-z only).
QStringList LinkAddresses(const QString &text);

// The path a link address is looked up at: baseFolder (with trailing
// separator) + address without one leading "/", both slashes native.
QString TargetPath(const QString &baseFolder, const QString &address);

// The folder every link of editFile is relative to, with trailing separator.
QString BaseFolder(const QString &editFile);

} // namespace LinkCheck

// Looks link targets up; remembers folder listings, file tests and the anchors
// of pages for its lifetime, so make one per check (or per walk).
class TLinkTargets {
public:
  bool FileExists(const QString &path);
  // The names a page offers as anchors (A NAME and any ID), in capitals;
  // empty when the page cannot be read.
  const QSet<QString> &Anchors(const QString &pagePath);

private:
  Files::ResolveCache cache;
  QHash<QString, bool> files;
  QHash<QString, QSet<QString>> anchors;
};

namespace LinkCheck {

// The editor's check: the faulty addresses in text order, duplicates
// included, in capitals, slashes as written, a leading "/" dropped.
QStringList FaultyLinks(const QString &text, const QString &editFile);
QStringList FaultyLinks(const QString &text, const QString &editFile, TLinkTargets &targets);

// Beyond the editor's rule (--check-links --all-tags): every fault of the
// editor's rule, and also IMG SRC, FRAME SRC, AREA HREF, LINK HREF, BODY
// BACKGROUND and A HREF in any attribute position; an address with "#" is
// tested too: its page must exist and offer the anchor (this page when the
// part before "#" is empty). Addresses with a scheme are not local and are
// left out of these extra tests.
QStringList FaultyLinksAllTags(const QString &text, const QString &editFile, TLinkTargets &targets);

// The anchors a text offers, in capitals.
QSet<QString> AnchorNames(const QString &text);

} // namespace LinkCheck

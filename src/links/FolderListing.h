#pragma once
// The page shown for a link to a folder: one line per file with a link to it
// and its size. Its entries are ordinary links, so a click on one goes
// through the link dispatch again.

#include <QByteArray>
#include <QString>

class LinkPageView;

// The one temporary file that receives every listing (rewritten each time).
QString ListingFile();

// The page's bytes (Windows-1252, CR LF) for folder, the full upper-cased path
// ending with the separator as the link gave it.
QByteArray FolderListingPage(const QString &folder);

// Writes ListingFile for folder and loads it into view. A write failure
// raises EInOutError and nothing is loaded.
void ShowFolderListing(LinkPageView &view, const QString &folder);

// Removes ListingFile; runs by itself when the application object goes.
void RemoveListingFile();

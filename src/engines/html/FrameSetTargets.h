#pragma once
// Where a link with a target goes inside a frame view. The view describes its
// live frames as a flat list; entry 0 is the view itself (the top document),
// every other entry a frame with the entry whose document holds its FRAME.

#include <QList>
#include <QString>

struct FrameTreeEntry {
  QString name;
  int parent = 0; // index of the entry whose document holds this frame; unused for entry 0
};

struct FrameTargetResult {
  enum Kind {
    WholeView, // load into the view, as a new top document with a history entry
    Frame,     // load into the frame `frame` (> 0)
    NewWindow  // unknown name: the owner is asked to open a window
  };
  Kind kind = WholeView;
  int frame = 0;
};

// Resolves `target` for a link in the document of entry `source`.
// Empty and "_self" mean the source itself, "_parent" the entry holding its
// frame, "_top" the whole view (these four ignore letter case); a frame name
// matches the first frame of that name in document order, letter case
// ignored, as disc pages were written for a browser that did so. Any other
// name, "_blank" included, asks for a new window. A link's own empty target
// falls back to its document's BASE TARGET before it gets here.
FrameTargetResult ResolveFrameTarget(const QString &target, int source, const QList<FrameTreeEntry> &frames);

// The target a link uses: its own, else its document's base target.
QString EffectiveTarget(const QString &linkTarget, const QString &baseTarget);

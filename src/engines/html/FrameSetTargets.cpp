#include "engines/html/FrameSetTargets.h"

namespace {

FrameTargetResult Into(int entry) {
  FrameTargetResult result;
  if (entry > 0) {
    result.kind = FrameTargetResult::Frame;
    result.frame = entry;
  }
  return result;
}

} // namespace

QString EffectiveTarget(const QString &linkTarget, const QString &baseTarget) {
  const QString own = linkTarget.trimmed();
  return own.isEmpty() ? baseTarget.trimmed() : own;
}

FrameTargetResult ResolveFrameTarget(const QString &target, int source, const QList<FrameTreeEntry> &frames) {
  const QString name = target.trimmed();
  if (source < 0 || source >= frames.size())
    source = 0;
  if (name.isEmpty() || name.compare(QLatin1String("_self"), Qt::CaseInsensitive) == 0)
    return Into(source);
  if (name.compare(QLatin1String("_top"), Qt::CaseInsensitive) == 0)
    return Into(0);
  if (name.compare(QLatin1String("_parent"), Qt::CaseInsensitive) == 0)
    return Into(source == 0 ? 0 : frames[source].parent);
  for (int i = 1; i < frames.size(); ++i)
    if (frames[i].name.compare(name, Qt::CaseInsensitive) == 0)
      return Into(i);
  FrameTargetResult result;
  result.kind = FrameTargetResult::NewWindow;
  return result;
}

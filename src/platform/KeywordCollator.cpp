#include "KeywordCollator.h"

#include <QLocale>

KeywordCollator::KeywordCollator() {
  QLocale locale;
  if (locale.language() == QLocale::C)
    locale = QLocale(QLocale::English, QLocale::UnitedStates); // root order, not code points
  collator = QCollator(locale);
  collator.setCaseSensitivity(Qt::CaseSensitive);
  collator.setNumericMode(false);
  collator.setIgnorePunctuation(false);
}

int KeywordCollator::Compare(const QString &a, const QString &b) const { return collator.compare(a, b); }

int KeywordCollator::Compare(QStringView a, QStringView b) const { return collator.compare(a, b); }

#include "engines/html/HtmlLayoutBudget.h"

namespace {
thread_local LayoutBudget *current = nullptr;
}

LayoutBudget::LayoutBudget(long long steps) : outer(current), left(steps) { current = this; }

LayoutBudget::~LayoutBudget() { current = outer; }

void LayoutBudget::Step() {
  if (!current)
    return;
  ++current->used;
  if (current->left >= 0 && current->used > current->left)
    throw LayoutBudgetExceeded();
}

long long LayoutBudget::For(long long elements) { return 200000 + 64 * elements; }

#pragma once
// litehtml lays a table's cells out several times to find the column widths,
// and an inline block or a float again inside them: nested a few levels, a
// page of a few kilobytes takes minutes. A layout counts the element layouts
// it makes against a budget proportional to the page's elements; a page over
// it is laid out again without tables, floats and inline blocks (see
// FlattenForPlainLayout), which lays each element out once.

struct LayoutBudgetExceeded {};

// The budget of the layouts made on this thread while it lives.
class LayoutBudget {
public:
  // steps < 0: no bound.
  explicit LayoutBudget(long long steps);
  ~LayoutBudget();
  LayoutBudget(const LayoutBudget &) = delete;
  LayoutBudget &operator=(const LayoutBudget &) = delete;

  // One element laid out; throws LayoutBudgetExceeded when the budget is spent.
  static void Step();

  // Element layouts allowed for a page of this many elements.
  static long long For(long long elements);

private:
  LayoutBudget *outer;
  long long left, used = 0;
};

#pragma once
// The program's memory as the system sees it.

// Gives memory the program freed back to the system. The C library may keep
// what a thread frees resident for that thread; after a big page's worker
// threads freed their trees that would be most of the page's peak.
void ReturnFreedMemory();

// From now on memory freed in one piece is given back soon. By default the C
// library raises its thresholds after big blocks are freed, and then keeps
// tens of megabytes resident in every thread's arena (a big page laid out
// again for a new width or reloaded grew by 10-20 MB each time).
void ReturnFreedMemorySooner();

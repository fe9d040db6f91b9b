#pragma once
// The program's memory as the system sees it.

// Gives memory the program freed back to the system. The C library may keep
// what a thread frees resident for that thread; after a big page's worker
// threads freed their trees that would be most of the page's peak.
void ReturnFreedMemory();

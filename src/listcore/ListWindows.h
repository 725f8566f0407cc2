#pragma once

// Makes the Pellmail and Pellweb windows reachable from the Home window's toolbar and from
// each other's, and the targets of the document hand-over.
void RegisterListWindows();

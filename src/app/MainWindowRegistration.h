#pragma once

// Registers the Home, Pellmail and Pellweb windows: the toolbars switch among them and the
// document hand-over fills the list windows through that one registry.
void RegisterMainWindows();

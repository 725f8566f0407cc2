#pragma once

// The web pages the application opens in the default browser.
namespace WebAddresses {
// The developer's site: the link labels open it and the About window shows it.
inline const char* const developer = "https://www.frellhaven.example/";
inline const char* const product = "https://www.frellhaven.example/pellwick/";
inline const char* const guide = "https://www.frellhaven.example/pellwick/guide/";
inline const char* const history = "https://www.frellhaven.example/pellwick/#history";
inline const char* const support = "https://www.frellhaven.example/support/";
} // namespace WebAddresses

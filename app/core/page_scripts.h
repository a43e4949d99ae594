// The script texts the app evaluates in the reader page. Calls of the page's functions are
// guarded, so they do nothing on a page that has not defined them. Pure, any thread.
#pragma once

#include <string>
#include <string_view>

namespace kivo {

// "window.tavlen && window.tavlen.NAME(ARGUMENTS)"
std::string pageCall(std::string_view function, std::string_view arguments = "");

// The window-button geometry: the centre line's distance from the top and the buttons' right end.
std::string trafficLightsScript(int y, int x);

std::string fullScreenScript(bool entered);

// `report` is the compact JSON object of version, automatic-update setting and update state.
std::string setVersionScript(std::string_view report);

// The body of an async function that saves through the page and yields its outcome.
inline constexpr std::string_view kSaveScript =
    "return window.tavlen ? await window.tavlen.save() : true";

}  // namespace kivo

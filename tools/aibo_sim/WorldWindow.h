// aibo_sim --view: a window onto the stand-in's room beside the console.
#pragma once

#include <functional>

namespace aibo_sim {

class ViewLink;

// Runs runServer on a thread of its own and the window on this one, until
// either ends; returns what runServer returned.
int RunWithWindow(int argc, char** argv, ViewLink& link, std::function<int()> runServer);

} // namespace aibo_sim

// Without an active ScriptedUser (tests that call library code directly) a
// default answer is given: every modal dialog is closed with its default and
// message boxes are recorded here; a blocking wait is a test failure that
// ends the wait by closing the frame.
#pragma once

#include <string>
#include <vector>

void InstallUnattendedUser();
struct UnattendedBox {
    std::string caption;
    std::string text;
};
std::vector<UnattendedBox>& UnattendedBoxes();

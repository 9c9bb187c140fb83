// LookupAddress: one life of the lookup window, from opening the address file
// to putting back the screen it covered and closing the file again.
#include "LU/lookup_window.h"

#include "LU/window.h"

void LookupAddress(LookupEnvironment& env, std::string& chosenNumber, std::int16_t highlightAttr,
                   std::int16_t windowAttr, const std::string& fileName, std::int16_t& result) {
  lu::LookupWindow window(env, highlightAttr, windowAttr);
  if (!window.Open(fileName)) {
    result = LookupFailed;  // nothing has been drawn yet
    return;
  }
  window.SaveScreen();
  window.DrawFrame(result == LookupBrowseOnly);

  std::int16_t outcome = 0;
  try {
    window.GoHome();
    outcome = window.Browse();
  } catch (const lu::ReadFailure&) {
    // The caller goes on to its failure exit: the window stays on the screen
    // and the file is left open.
    result = LookupFailed;
    return;
  }
  const lu::WindowState& s = window.State();
  const std::string choice = outcome == LookupChosen ? s.ListPage[s.SelectedRow - 1].CustNo : std::string();

  window.RestoreScreen();
  if (!window.Close()) {
    // The choice is not handed out with a failure.
    result = LookupFailed;
    return;
  }
  result = outcome;
  if (outcome == LookupChosen) chosenNumber = choice;
}

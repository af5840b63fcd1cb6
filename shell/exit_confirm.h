#pragma once

namespace tarn {

// Asks "Exit this TARN Session?"; true when the user answers Yes.
bool ExitConfirm();

}  // namespace tarn

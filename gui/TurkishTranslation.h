#pragma once

namespace selvenor {

// Loads Qt's own Turkish texts (qtbase_tr from Debian's qt6-translations-l10n) into the
// application once, so standard buttons read Evet / Hayır / İptal / Tamam and the file dialog
// speaks Turkish. False when the file is not installed; the windows then show Qt's English.
bool installTurkishTranslation();

} // namespace selvenor

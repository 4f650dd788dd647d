// The card reader's slots of the core's service table.
#pragma once

// (Re)starts the background services of a logged-in user: the short-message sender and the card
// reader, with their states on the top bar; 1 when the card reader started.
int KP_StartBgServices();
// Fills the empty slots of the card reader, the short-message dialogs and the camera dialog.
void KP_InstallDeviceServices();

// The card reader's slots of the core's service table (filled when the library loads).
#pragma once

// Fills the empty slots startScReader, loadScKeyAndStart and closeCardReader.
void KP_InstallDeviceServices();

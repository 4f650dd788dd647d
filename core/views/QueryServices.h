// What the query part provides to the rest of the system.
#pragma once

// Registers the query services (the view's last list condition). Called once at start-up.
void KP_InstallQueryServices();

#pragma once

// The host framework's own connection to the X server.
namespace vantik::host {
// Sends what the framework has queued for the display (it flushes only when it next waits for events).
void flushDisplay();
}  // namespace vantik::host

# The parts of the page script, in the order they run. Each is a
# self-contained function, led by its own comment block, that shares no
# variables with the others.
set(MV_PAGE_SCRIPT_PARTS
  speech-bridge.js
  scope-guard.js
  installer-bridge.js
)

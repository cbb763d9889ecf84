// Page script: injected into the top frame of every page of the program's
// windows, after the start address and boot language globals.
(function () {
  "use strict";
})();

// Varek Studio follows the focused application: on every window activation
// this script tells it the application's desktop-file id (or window class)
// and process id over the session bus.  Plasma 6 names the signal
// windowActivated, Plasma 5 clientActivated.
var service = "io.github.orbelune.VarekStudio";
var path = "/Focus";
var iface = "io.github.orbelune.VarekStudio.Focus";
var maxIdentifier = 128;

function identifierOf(window) {
    var candidates = [window.desktopFileName, window.resourceClass, window.resourceName];
    for (var i = 0; i < candidates.length; ++i) {
        var text = candidates[i] === undefined || candidates[i] === null ? "" : String(candidates[i]);
        // The app takes short printable names only; send nothing rather
        // than something it refuses.
        if (text.length > 0 && text.length <= maxIdentifier && !/[\u0000-\u001f\u007f\/\\]/.test(text))
            return text;
    }
    return "";
}

function processIdOf(window) {
    var pid = Number(window.pid);
    return isFinite(pid) && pid > 0 && pid === Math.floor(pid) ? pid : 0;
}

function report(window) {
    if (!window) {
        callDBus(service, path, iface, "SetFocusedApplication", "", 0);
        return;
    }
    callDBus(service, path, iface, "SetFocusedApplication", identifierOf(window), processIdOf(window));
}

var activated = workspace.windowActivated !== undefined ? workspace.windowActivated : workspace.clientActivated;
activated.connect(report);
report(workspace.activeWindow !== undefined ? workspace.activeWindow : workspace.activeClient);

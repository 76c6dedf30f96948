#pragma once

// The names and descriptions that screen readers announce for the window's controls where the
// system's own accessible objects have none: an edit control takes its name from a label
// before it, and the window has no labels. They go on through the system's dynamic annotation
// (the accessible property services of Active Accessibility), which the system's accessible
// objects of standard controls consult before their defaults.

#include <windows.h>

#include <functional>
#include <utility>
#include <vector>

struct IAccPropServices;

namespace ui {

// Where the annotations are set: the system's property services, created through COM. Returns
// a reference the caller releases, or null when there are none. A stand-in may take its place.
using PropertyServicesSource = std::function<IAccPropServices*()>;

// Replaces the source of the property services; an empty function restores the system's.
// Takes effect for the windows named afterwards. Returns the source it replaces.
PropertyServicesSource setPropertyServicesSource(PropertyServicesSource source);

// The controls of one window that carry annotations, from naming until clearing. On the UI
// thread. Whatever the system refuses leaves that control with its defaults; the window works
// the same either way.
class ScreenReaderNames {
public:
    ScreenReaderNames() = default;
    ~ScreenReaderNames();
    ScreenReaderNames(ScreenReaderNames const&) = delete;
    ScreenReaderNames& operator=(ScreenReaderNames const&) = delete;

    // Names the log and the port field, and describes the panel and the port field by the
    // panel's caption. The buttons and the window keep the names of their captions.
    void name(HWND log, HWND panel, HWND port);
    // Gives `control`, named after the others, UI Automation's live setting, which makes it a
    // live region of that politeness. False when there are no services or they refuse it.
    bool setLiveSetting(HWND control, int setting);
    // Removes every annotation again while the controls still exist: the annotations are
    // kept for a window handle, not with the window, and a handle is reused.
    void clear();

private:
    // Records that `control` carries `property`, so that clear() removes it.
    void remember(HWND control, GUID const& property);

    IAccPropServices* m_services { nullptr };
    // Whether this object started COM on the thread, and so must end it.
    bool m_startedCom { false };
    std::vector<std::pair<HWND, std::vector<GUID>>> m_annotated;
};

} // namespace ui

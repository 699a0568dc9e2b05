// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

// A launcher's part in a start on Wayland: the activation token it gets
// from the compositor (xdg-activation) for the user's click on a surface of
// its own, which the started program hands on with its request to be
// activated. Prints the token once the compositor has made it, then keeps
// its surface, as a dock keeps its window, until its standard input closes.
//
//     activation_launcher APP_ID
//
// A compositor grants a token for an action of the user's: the launcher
// waits until its surface is the active one (its toplevel's "activated"
// state) and names the serial of the latest input event the seat gave it
// there (keyboard focus, a key, a button), or none when the seat has no
// keyboard and no pointer, as on a headless output. Standard error says
// which.

#include "xdg-activation-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

#include <wayland-client.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// Works in one thread around one Launcher, whose address is the user data of the listeners.
// Callbacks bind globals, answer the compositor and record what it said; main alternates between
// sending requests and letting dispatchUntil run those callbacks until a recorded flag holds. The
// order is fixed: globals, buffer, surface, activation, keyboard focus, token. A final poll loop
// then keeps the connection served until the caller closes standard input.
constexpr int Width = 240;
constexpr int Height = 120;
// How long the compositor is given to make the surface active, to tell of
// keyboard focus there, and to answer the token request.
constexpr int ActivationWaitMs = 20000;
// Running out of this time is no failure: main goes on and asks for the token with whatever serial
// it has.
constexpr int FocusWaitMs = 5000;

struct Launcher {
    wl_display* display = nullptr;
    wl_compositor* compositor = nullptr;
    wl_shm* shm = nullptr;
    wl_seat* seat = nullptr;
    xdg_wm_base* shell = nullptr;
    xdg_activation_v1* activation = nullptr;
    wl_keyboard* keyboard = nullptr;
    wl_pointer* pointer = nullptr;
    wl_surface* surface = nullptr;
    wl_buffer* buffer = nullptr;
    // The bits of the seat's latest announcement; 0 as long as no seat has reported.
    std::uint32_t capabilities = 0;
    // Follows the latest toplevel configure, so it can turn false again.
    bool activated = false;
    bool focused = false;
    // Means something only while serialFrom is set: 0 alone does not tell a missing serial from a
    // real one.
    std::uint32_t serial = 0;
    // Points to a string literal, so nothing owns or frees it. Null means that no input event has
    // been taken.
    const char* serialFrom = nullptr;
    std::string token;
    // Kept apart from the token, so that the wait ends on the answer itself and not on what the
    // text holds.
    bool tokenDone = false;

    // Sets both together, so that the reported source always matches the serial; a later event
    // replaces an earlier one.
    void takeSerial(std::uint32_t value, const char* from)
    {
        serial = value;
        serialFrom = from;
    }
};

// Dispatches the compositor's events until `done` holds; false when the time
// ran out or the connection failed.
bool dispatchUntil(Launcher& launcher, const std::function<bool()>& done, int milliseconds)
{
    // One deadline for the whole wait: events that arrive but do not fulfil the condition do not
    // extend it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!done()) {
        // Preparing to read fails while events are still queued, so those are dispatched first.
        // Once it succeeds, the read must either be carried out or cancelled, which each path
        // below does.
        while (wl_display_prepare_read(launcher.display) != 0)
            if (wl_display_dispatch_pending(launcher.display) < 0)
                return false;
        // Requests sit in a client-side buffer. Unless they are sent before the poll, both sides
        // could wait for each other.
        wl_display_flush(launcher.display);
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // The condition is asked once more because the queued events dispatched above may just
        // have fulfilled it.
        if (left.count() <= 0) {
            wl_display_cancel_read(launcher.display);
            return done();
        }
        pollfd ready{wl_display_get_fd(launcher.display), POLLIN, 0};
        // A poll that times out or is interrupted leads to the cancel below; the next pass works
        // out the time left anew.
        if (::poll(&ready, 1, int(left.count())) > 0) {
            if (wl_display_read_events(launcher.display) < 0)
                return false;
        } else {
            wl_display_cancel_read(launcher.display);
        }
        if (wl_display_dispatch_pending(launcher.display) < 0)
            return false;
    }
    return true;
}

// The descriptor of the keymap belongs to the client once received. It is closed here because keys
// are taken for their serials alone.
void keyboardKeymap(void*, wl_keyboard*, std::uint32_t, int fd, std::uint32_t) { ::close(fd); }
void keyboardEnter(void* data, wl_keyboard*, std::uint32_t serial, wl_surface* surface, wl_array*)
{
    auto* launcher = static_cast<Launcher*>(data);
    // A serial counts only when the focus came to the launcher's own surface, the one named in the
    // token request.
    if (surface != launcher->surface)
        return;
    launcher->focused = true;
    launcher->takeSerial(serial, "keyboard focus");
}
// The serial stays: it is still the latest input event even after the focus has gone.
void keyboardLeave(void* data, wl_keyboard*, std::uint32_t, wl_surface*)
{
    static_cast<Launcher*>(data)->focused = false;
}
// The key's state is not looked at, so a release updates the serial as a press does.
void keyboardKey(void* data, wl_keyboard*, std::uint32_t serial, std::uint32_t, std::uint32_t, std::uint32_t)
{
    static_cast<Launcher*>(data)->takeSerial(serial, "key");
}
void keyboardModifiers(void*, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t)
{
}
void keyboardRepeat(void*, wl_keyboard*, std::int32_t, std::int32_t) {}
// The entries must stand in the order of the protocol's events. libwayland aborts when an event
// arrives whose entry is null, hence the empty functions.
const wl_keyboard_listener KeyboardListener = {keyboardKeymap, keyboardEnter,     keyboardLeave,
                                               keyboardKey,    keyboardModifiers, keyboardRepeat};

void pointerEnter(void*, wl_pointer*, std::uint32_t, wl_surface*, wl_fixed_t, wl_fixed_t) {}
void pointerLeave(void*, wl_pointer*, std::uint32_t, wl_surface*) {}
void pointerMotion(void*, wl_pointer*, std::uint32_t, wl_fixed_t, wl_fixed_t) {}
void pointerButton(void* data, wl_pointer*, std::uint32_t serial, std::uint32_t, std::uint32_t, std::uint32_t state)
{
    // A release is passed over, so the serial stays that of the press.
    if (state == WL_POINTER_BUTTON_STATE_PRESSED)
        static_cast<Launcher*>(data)->takeSerial(serial, "button");
}
void pointerAxis(void*, wl_pointer*, std::uint32_t, std::uint32_t, wl_fixed_t) {}
void pointerFrame(void*, wl_pointer*) {}
void pointerAxisSource(void*, wl_pointer*, std::uint32_t) {}
void pointerAxisStop(void*, wl_pointer*, std::uint32_t, std::uint32_t) {}
void pointerAxisDiscrete(void*, wl_pointer*, std::uint32_t, std::int32_t) {}
void pointerAxisValue120(void*, wl_pointer*, std::uint32_t, std::int32_t) {}
// The seat is bound at version 5 at most and its pointer inherits that, so the last entry, an
// event of a later version, is not called.
const wl_pointer_listener PointerListener = {pointerEnter,      pointerLeave,    pointerMotion,
                                             pointerButton,     pointerAxis,     pointerFrame,
                                             pointerAxisSource, pointerAxisStop, pointerAxisDiscrete,
                                             pointerAxisValue120};

// Can run again whenever devices come or go. A device object is made on its first announcement and
// then kept, so no listener is added twice.
void seatCapabilities(void* data, wl_seat* seat, std::uint32_t capabilities)
{
    auto* launcher = static_cast<Launcher*>(data);
    launcher->capabilities = capabilities;
    if ((capabilities & WL_SEAT_CAPABILITY_KEYBOARD) && !launcher->keyboard) {
        launcher->keyboard = wl_seat_get_keyboard(seat);
        wl_keyboard_add_listener(launcher->keyboard, &KeyboardListener, launcher);
    }
    if ((capabilities & WL_SEAT_CAPABILITY_POINTER) && !launcher->pointer) {
        launcher->pointer = wl_seat_get_pointer(seat);
        wl_pointer_add_listener(launcher->pointer, &PointerListener, launcher);
    }
}
void seatName(void*, wl_seat*, const char*) {}
const wl_seat_listener SeatListener = {seatCapabilities, seatName};

// A compositor may treat a client that leaves pings unanswered as hung.
void shellPing(void*, xdg_wm_base* shell, std::uint32_t serial) { xdg_wm_base_pong(shell, serial); }
const xdg_wm_base_listener ShellListener = {shellPing};

// The configure has to be acknowledged before the commit that answers it. The first such commit
// carries the surface's first buffer and thereby maps it; later ones attach the same picture
// again.
void surfaceConfigure(void* data, xdg_surface* surface, std::uint32_t serial)
{
    auto* launcher = static_cast<Launcher*>(data);
    xdg_surface_ack_configure(surface, serial);
    wl_surface_attach(launcher->surface, launcher->buffer, 0, 0);
    wl_surface_damage(launcher->surface, 0, 0, Width, Height);
    wl_surface_commit(launcher->surface);
}
const xdg_surface_listener SurfaceListener = {surfaceConfigure};

// The array lists all states that hold now, so one that is missing has ended. The suggested size
// is ignored, as the buffer has a fixed size.
void toplevelConfigure(void* data, xdg_toplevel*, std::int32_t, std::int32_t, wl_array* states)
{
    auto* launcher = static_cast<Launcher*>(data);
    const auto* begin = static_cast<const std::uint32_t*>(states->data);
    // A wl_array gives its size in bytes: 8 bytes are two states.
    const auto* end = begin + states->size / sizeof(std::uint32_t);
    launcher->activated = std::find(begin, end, std::uint32_t(XDG_TOPLEVEL_STATE_ACTIVATED)) != end;
}
// A close request has no effect; the launcher ends with its standard input or its connection.
void toplevelClose(void*, xdg_toplevel*) {}
void toplevelBounds(void*, xdg_toplevel*, std::int32_t, std::int32_t) {}
void toplevelCapabilities(void*, xdg_toplevel*, wl_array*) {}
const xdg_toplevel_listener ToplevelListener = {toplevelConfigure, toplevelClose, toplevelBounds,
                                                toplevelCapabilities};

void tokenDone(void* data, xdg_activation_token_v1*, const char* token)
{
    auto* launcher = static_cast<Launcher*>(data);
    // The string is valid only during the callback, so it is copied.
    launcher->token = token;
    launcher->tokenDone = true;
}
const xdg_activation_token_v1_listener TokenListener = {tokenDone};

// Called for each global the compositor announces; those that match none of the names are passed
// over.
void global(void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t version)
{
    auto* launcher = static_cast<Launcher*>(data);
    // Binding a higher version than announced is a protocol error, and a higher one than the
    // listeners cover could bring unknown events. With a highest of 5, an announced 7 binds 5 and
    // an announced 3 binds 3.
    const auto bind = [&](const wl_interface* type, std::uint32_t highest) {
        return wl_registry_bind(registry, name, type, std::min(version, highest));
    };
    if (std::strcmp(interface, wl_compositor_interface.name) == 0)
        launcher->compositor = static_cast<wl_compositor*>(bind(&wl_compositor_interface, 4));
    else if (std::strcmp(interface, wl_shm_interface.name) == 0)
        launcher->shm = static_cast<wl_shm*>(bind(&wl_shm_interface, 1));
    else if (std::strcmp(interface, wl_seat_interface.name) == 0 && !launcher->seat) {
        // The first seat is kept and others are ignored. The listener is added at once, before the
        // capabilities sent in answer to the bind can be dispatched.
        launcher->seat = static_cast<wl_seat*>(bind(&wl_seat_interface, 5));
        wl_seat_add_listener(launcher->seat, &SeatListener, launcher);
    } else if (std::strcmp(interface, xdg_wm_base_interface.name) == 0) {
        launcher->shell = static_cast<xdg_wm_base*>(bind(&xdg_wm_base_interface, 1));
        xdg_wm_base_add_listener(launcher->shell, &ShellListener, launcher);
    } else if (std::strcmp(interface, xdg_activation_v1_interface.name) == 0)
        launcher->activation = static_cast<xdg_activation_v1*>(bind(&xdg_activation_v1_interface, 1));
}
void globalRemove(void*, wl_registry*, std::uint32_t) {}
const wl_registry_listener RegistryListener = {global, globalRemove};

// A plain picture for the surface, which a compositor maps only with one.
wl_buffer* makeBuffer(wl_shm* shm)
{
    // Four bytes per pixel: 240 * 4 = 960 bytes a row, and 120 rows make 115200.
    constexpr int Stride = Width * 4;
    constexpr int Size = Stride * Height;
    // Anonymous memory starts at size 0; it must be enlarged before it is mapped, since touching
    // pages past its end would raise SIGBUS.
    const int fd = ::memfd_create("activation-launcher", MFD_CLOEXEC);
    if (fd < 0 || ::ftruncate(fd, Size) != 0)
        return nullptr;
    void* pixels = ::mmap(nullptr, Size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (pixels == MAP_FAILED) {
        ::close(fd);
        return nullptr;
    }
    // XRGB8888 ignores the top byte, so the picture is opaque.
    std::fill_n(static_cast<std::uint32_t*>(pixels), Width * Height, 0xFF336699u);
    ::munmap(pixels, Size);
    wl_shm_pool* pool = wl_shm_create_pool(shm, fd, Size);
    wl_buffer* buffer = wl_shm_pool_create_buffer(pool, 0, Width, Height, Stride, WL_SHM_FORMAT_XRGB8888);
    // The buffer keeps the pool's memory alive, and the compositor receives its own copy of the
    // descriptor, so neither has to be kept here.
    wl_shm_pool_destroy(pool);
    ::close(fd);
    return buffer;
}

// Returns the exit status, so that main can report and end in one statement. Wrong usage ends with
// 2 instead.
int fail(const char* message)
{
    std::fprintf(stderr, "activation_launcher: %s\n", message);
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: activation_launcher APP_ID\n", stderr);
        return 2;
    }
    Launcher launcher;
    launcher.display = wl_display_connect(nullptr);
    if (!launcher.display)
        return fail("no Wayland display");
    wl_registry* registry = wl_display_get_registry(launcher.display);
    wl_registry_add_listener(registry, &RegistryListener, &launcher);
    // The globals, then what they tell at once (the seat's capabilities).
    wl_display_roundtrip(launcher.display);
    wl_display_roundtrip(launcher.display);
    // A missing seat is no reason to fail: the token is then requested without a serial.
    if (!launcher.compositor || !launcher.shm || !launcher.shell)
        return fail("the compositor lacks wl_compositor, wl_shm or xdg_wm_base");
    if (!launcher.activation)
        return fail("the compositor offers no xdg_activation_v1");

    // Has to exist before the surface is set up, because surfaceConfigure attaches it.
    launcher.buffer = makeBuffer(launcher.shm);
    if (!launcher.buffer)
        return fail("no shared memory for the surface");
    launcher.surface = wl_compositor_create_surface(launcher.compositor);
    xdg_surface* shellSurface = xdg_wm_base_get_xdg_surface(launcher.shell, launcher.surface);
    xdg_surface_add_listener(shellSurface, &SurfaceListener, &launcher);
    xdg_toplevel* toplevel = xdg_surface_get_toplevel(shellSurface);
    xdg_toplevel_add_listener(toplevel, &ToplevelListener, &launcher);
    xdg_toplevel_set_title(toplevel, "kelvaro-test-launcher");
    xdg_toplevel_set_app_id(toplevel, "kelvaro-test-launcher");
    // This commit carries no buffer on purpose. It asks for the first configure, and attaching a
    // buffer before that configure is a protocol error.
    wl_surface_commit(launcher.surface);

    if (!dispatchUntil(launcher, [&] { return launcher.activated; }, ActivationWaitMs))
        return fail("the compositor did not make the launcher's surface the active one");
    // Activation and keyboard focus arrive as separate events, so the serial of the focus may
    // still be on its way. Without a keyboard there is nothing to wait for.
    if (launcher.capabilities & WL_SEAT_CAPABILITY_KEYBOARD)
        dispatchUntil(launcher, [&] { return launcher.focused; }, FocusWaitMs);

    xdg_activation_token_v1* request = xdg_activation_v1_get_activation_token(launcher.activation);
    xdg_activation_token_v1_add_listener(request, &TokenListener, &launcher);
    // A serial can only have come from a device of launcher.seat, so the seat is not null here.
    if (launcher.serialFrom)
        xdg_activation_token_v1_set_serial(request, launcher.serial, launcher.seat);
    xdg_activation_token_v1_set_surface(request, launcher.surface);
    // The id of the program to be started, not the launcher's own.
    xdg_activation_token_v1_set_app_id(request, argv[1]);
    // The serial, surface and id must be set before this, for the commit completes the request and
    // the compositor then answers with done.
    xdg_activation_token_v1_commit(request);
    if (!dispatchUntil(launcher, [&] { return launcher.tokenDone; }, ActivationWaitMs))
        return fail("the compositor did not answer the token request");
    // Goes to standard error, so that standard output holds the token alone. The temporary string
    // lives until the call returns.
    std::fprintf(stderr, "activation_launcher: token for %s (the seat has %s)\n",
                 launcher.serialFrom ? (std::string("the serial of ") + launcher.serialFrom).c_str()
                                     : "no serial: the seat gave the surface no input event",
                 launcher.capabilities & WL_SEAT_CAPABILITY_KEYBOARD
                     ? launcher.capabilities & WL_SEAT_CAPABILITY_POINTER ? "a keyboard and a pointer" : "a keyboard"
                     : launcher.capabilities & WL_SEAT_CAPABILITY_POINTER ? "a pointer" : "no keyboard and no pointer");
    std::printf("%s\n", launcher.token.c_str());
    // Output to a pipe is buffered in full; without the flush the caller would wait for the token
    // while the launcher waits for the caller.
    std::fflush(stdout);

    // Until the caller is done with it.
    pollfd ready[2] = {{wl_display_get_fd(launcher.display), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    for (char byte = 0;;) {
        wl_display_flush(launcher.display);
        if (::poll(ready, 2, -1) < 0)
            break;
        // Bytes that arrive are read and dropped; a result of 0, the end of input, or an error
        // ends the loop.
        if ((ready[1].revents & (POLLIN | POLLHUP)) && ::read(STDIN_FILENO, &byte, 1) <= 0)
            break;
        // Dispatching also goes on answering pings and configures, so the surface stays alive
        // while the caller works.
        if ((ready[0].revents & (POLLIN | POLLHUP | POLLERR)) && wl_display_dispatch(launcher.display) < 0)
            break;
    }
    wl_display_disconnect(launcher.display);
    return 0;
}

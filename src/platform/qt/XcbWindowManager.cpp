/*
 * Window-manager chores done on Qt's X connection: finding the frame a manager reparented a window
 * into, shaping input so that clicks fall through, editing the atom-list properties _NET_WM_STATE
 * and WM_PROTOCOLS, reading the root's children and subscribing to structure events. Requests that
 * need no reply are only queued on the connection and go out when it is next flushed; those that
 * need one block until the server answers. Like the XcbSupport helpers, each function returns
 * early without X.
 */
#include "platform/qt/XcbWindowManager.h"

#include <xcb/shape.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "platform/qt/XcbSupport.h"

namespace scribolta::platform::qt::xcb {

namespace {

// The free deleter is passed at each construction, since xcb replies are allocated with malloc.
template <class T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

// Reads at most 1024 words, so longer lists are cut; a missing property, or one of another type or
// format, gives an empty list.
std::vector<xcb_atom_t> atomList(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property) {
    Reply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, XCB_ATOM_ATOM, 0, 1024),
                               nullptr),
        &std::free);
    if (!reply || reply->format != 32 || reply->type != XCB_ATOM_ATOM) return {};
    auto* data = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
    // The value length is in bytes, so dividing by 4 gives the number of atoms.
    return {data, data + xcb_get_property_value_length(reply.get()) / 4};
}

void setAtomList(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property,
                 const std::vector<xcb_atom_t>& atoms) {
    // Replaces the whole list, so an empty vector leaves the property present but empty.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, property, XCB_ATOM_ATOM, 32,
                        static_cast<std::uint32_t>(atoms.size()), atoms.data());
}

}  // namespace

xcb_window_t toplevelOf(xcb_window_t window) {
    xcb_connection_t* c = connection();
    if (!c || window == XCB_NONE) return XCB_NONE;
    const xcb_window_t root = rootWindow();
    // Climbs one parent per round trip; the cap of 16 levels ends the walk and returns whatever
    // ancestor was reached.
    for (int depth = 0; depth < 16; ++depth) {
        Reply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr), &std::free);
        if (!tree) return XCB_NONE;
        // Only a root has a NONE parent, so the window itself is returned in that case.
        if (tree->parent == root || tree->parent == XCB_NONE) return window;
        window = tree->parent;
    }
    return window;
}

void setInputPassThrough(xcb_window_t window, bool on) {
    xcb_connection_t* c = connection();
    if (!c || window == XCB_NONE) return;
    // An empty rectangle list empties the input region; a mask of NONE restores the default input
    // region.
    if (on)
        xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED,
                             window, 0, 0, 0, nullptr);
    else
        xcb_shape_mask(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, window, 0, 0, XCB_NONE);
}

void copyInputRegionToFrame(xcb_window_t window) {
    xcb_connection_t* c = connection();
    if (!c) return;
    xcb_window_t frame = toplevelOf(window);
    // A window that is its own toplevel has no frame to change.
    if (frame == XCB_NONE || frame == window) return;
    // The window's offset inside the frame places the copied input region at the right spot in the
    // frame's coordinates.
    Reply<xcb_translate_coordinates_reply_t> at(
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, frame, 0, 0),
                                        nullptr),
        &std::free);
    if (!at) return;
    // The frame's decorations, if any, take no input either: nobody moves
    // or closes the overlay by hand.
    xcb_shape_combine(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_SHAPE_SK_INPUT, frame, at->dst_x,
                      at->dst_y, window);
}

void keepOutOfLists(xcb_window_t window) {
    xcb_connection_t* c = connection();
    if (!c || window == XCB_NONE) return;
    // Before mapping, the state is the window's own property; Qt adds its
    // states to whatever is there when it maps the window.
    const xcb_atom_t state = atom("_NET_WM_STATE");
    // Existing states are kept and duplicates avoided, so a second call changes nothing.
    auto states = atomList(c, window, state);
    for (const char* name : {"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"}) {
        xcb_atom_t a = atom(name);
        if (std::find(states.begin(), states.end(), a) == states.end()) states.push_back(a);
    }
    setAtomList(c, window, state, states);
    // Without WM_TAKE_FOCUS, and with the input hint off that Qt sets for a
    // window that takes no focus, the window uses no keyboard input at all:
    // managers neither focus it nor offer it in their window switchers.
    const xcb_atom_t protocols = atom("WM_PROTOCOLS");
    auto list = atomList(c, window, protocols);
    // Erasing an atom that is absent leaves the list as it was; the property is written back
    // either way.
    std::erase(list, atom("WM_TAKE_FOCUS"));
    setAtomList(c, window, protocols, list);
}

bool windowExists(xcb_window_t window) {
    xcb_connection_t* c = connection();
    // Without X the answer is true.
    if (!c) return true;
    xcb_generic_error_t* error = nullptr;
    // Passing an error pointer makes a BadWindow come back here rather than as an error event in
    // the queue; it is freed unread.
    Reply<xcb_get_geometry_reply_t> reply(
        xcb_get_geometry_reply(c, xcb_get_geometry(c, window), &error), &std::free);
    std::free(error);
    return reply != nullptr;
}

std::vector<xcb_window_t> stackingOrder() {
    xcb_connection_t* c = connection();
    if (!c) return {};
    Reply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(c, xcb_query_tree(c, rootWindow()), nullptr), &std::free);
    if (!tree) return {};
    // Only the root's direct children are listed, so with a manager running these are mostly
    // frames rather than client windows.
    xcb_window_t* children = xcb_query_tree_children(tree.get());
    return {children, children + xcb_query_tree_children_length(tree.get())};
}

void setTransientFor(xcb_window_t window, xcb_window_t parent) {
    xcb_connection_t* c = connection();
    if (!c || window == XCB_NONE || parent == XCB_NONE) return;
    // Writes one 32-bit window ID with REPLACE, so a later call overrides the earlier parent.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_TRANSIENT_FOR,
                        XCB_ATOM_WINDOW, 32, 1, &parent);
}

void watchStructure(xcb_window_t window) {
    xcb_connection_t* c = connection();
    if (!c || window == XCB_NONE) return;
    // The event mask is kept per client: this adds to no one else's.
    const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    // Setting the event mask replaces this client's earlier mask on that window, so any other
    // events this client selected there stop.
    xcb_change_window_attributes(c, window, XCB_CW_EVENT_MASK, &mask);
}

}  // namespace scribolta::platform::qt::xcb

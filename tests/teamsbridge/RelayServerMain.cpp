// The relay stand-in on its own, so that a person can run the meeting flow
// by hand: it listens on 127.0.0.1, prints its origin, and reads commands
// from standard input, one a line:
//
//   pair CODE ROOM TOKEN          a pairing code that opens ROOM
//   peer ROOM ID NAME...          a participant joins ROOM
//   command ROOM PEERID JSON...   a participant's command, queued
//   claim CODE ID TOKEN NAME...   a claim code that links a device
//   request DEVICEID ROOM CODE    a device is asked to share
//   show ROOM|DEVICEID            what arrived so far
//   quit

#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>

#include "RelayServer.h"

using scribolta::testing::RelayServer;
using namespace scribolta::teamsbridge;

namespace {

std::string restOfLine(std::istringstream& in) {
    std::string rest;
    std::getline(in >> std::ws, rest);
    return rest;
}

void show(const RelayServer& relay, const std::string& id) {
    if (auto room = relay.room(id)) {
        std::cout << "room " << id << ": " << room->Syncs.size() << " syncs, "
                  << room->Frames.size() << " frames, " << room->Stops << " stops\n";
        if (!room->Syncs.empty())
            std::cout << "  last ack " << room->Syncs.back().Ack << ", state "
                      << room->Syncs.back().State.size() << " bytes\n";
        if (!room->Frames.empty())
            std::cout << "  last frame epoch " << room->Frames.back().Epoch << " seq "
                      << room->Frames.back().Seq << ", " << room->Frames.back().JPEG.size()
                      << " bytes\n";
    }
    if (auto device = relay.device(id)) {
        std::cout << "device " << id << ": " << device->Polls.size() << " polls"
                  << (device->Removed ? ", removed" : "") << "\n";
        if (!device->Polls.empty())
            std::cout << "  last screen \"" << device->Polls.back().Screen << "\" ready "
                      << device->Polls.back().Ready << "\n";
    }
}

}  // namespace

int main(int argc, char** argv) {
    RelayServer relay(argc > 1 ? argv[1] : "/relay");
    std::cout << "relay " << relay.origin() << std::endl;
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream in(line);
        std::string verb, a, b, c;
        in >> verb;
        if (verb == "pair" && in >> a >> b >> c) {
            relay.addPairCode(a, b, c);
        } else if (verb == "peer" && in >> a >> b) {
            relay.addPeer(a, {b, restOfLine(in)});
        } else if (verb == "command" && in >> a >> b) {
            std::string name;
            if (auto room = relay.room(a))
                for (const auto& p : room->Peers)
                    if (p.ID == b) name = p.Name;
            std::cout << "seq " << relay.queueCommand(a, {b, name}, restOfLine(in)) << "\n";
        } else if (verb == "claim" && in >> a >> b >> c) {
            relay.addClaimCode(
                a, {.Origin = relay.origin(), .ID = b, .Native = c, .Name = restOfLine(in)});
        } else if (verb == "request" && in >> a >> b >> c) {
            relay.queueDeviceRequest(a, {b, c});
        } else if (verb == "show" && in >> a) {
            show(relay, a);
        } else if (verb == "quit") {
            break;
        } else if (!verb.empty()) {
            std::cout << "?\n";
        }
        std::cout << std::flush;
    }
    return EXIT_SUCCESS;
}

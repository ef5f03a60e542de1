#pragma once
// Two network namespaces joined by a veth pair, for tests of multicast and
// private addresses that must not touch the machine's own network: the
// addresses exist only inside namespaces the test made, and everything is
// deleted afterwards. Creating namespaces needs CAP_SYS_ADMIN; without it
// the pair reports why, and the test skips.

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <utility>

namespace scribolta::testing {

class NetNamespacePair {
  public:
    // Each side gets its address (/24) and a route for the multicast range,
    // so that multicast leaves through the veth.
    NetNamespacePair(std::string addressA = "10.213.77.1", std::string addressB = "10.213.77.2")
        : addressA_(std::move(addressA)), addressB_(std::move(addressB)) {
        std::string tag = std::to_string(::getpid()) + "-" + std::to_string(counter()++);
        a_ = "scrib-a-" + tag;
        b_ = "scrib-b-" + tag;
        if (!run("ip netns add " + a_) || !run("ip netns add " + b_)) {
            why_ = "cannot create network namespaces (needs root or CAP_SYS_ADMIN)";
            return;
        }
        created_ = true;
        const std::string steps[] = {
            "ip -n " + a_ + " link add va type veth peer name vb netns " + b_,
            "ip -n " + a_ + " addr add " + addressA_ + "/24 dev va",
            "ip -n " + b_ + " addr add " + addressB_ + "/24 dev vb",
            "ip -n " + a_ + " link set va up",
            "ip -n " + b_ + " link set vb up",
            "ip -n " + a_ + " link set lo up",
            "ip -n " + b_ + " link set lo up",
            "ip -n " + a_ + " route add 224.0.0.0/4 dev va",
            "ip -n " + b_ + " route add 224.0.0.0/4 dev vb",
        };
        for (const auto& step : steps) {
            if (!run(step)) {
                why_ = "namespace set-up failed: " + step;
                return;
            }
        }
        ready_ = true;
    }
    ~NetNamespacePair() {
        if (created_) {
            run("ip netns del " + a_);
            run("ip netns del " + b_);
        }
    }
    NetNamespacePair(const NetNamespacePair&) = delete;
    NetNamespacePair& operator=(const NetNamespacePair&) = delete;

    bool ready() const { return ready_; }
    const std::string& whyNot() const { return why_; }
    const std::string& addressA() const { return addressA_; }
    const std::string& addressB() const { return addressB_; }

    // Runs f on a new thread that has entered namespace A or B; sockets
    // created there stay in that namespace, and threads started there too.
    template <class F>
    std::thread inA(F f) {
        return inside(a_, std::move(f));
    }
    template <class F>
    std::thread inB(F f) {
        return inside(b_, std::move(f));
    }

  private:
    static int& counter() {
        static int n = 0;
        return n;
    }
    static bool run(const std::string& command) {
        return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
    }
    template <class F>
    static std::thread inside(const std::string& name, F f) {
        return std::thread([name, f = std::move(f)]() mutable {
            int fd = ::open(("/var/run/netns/" + name).c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0 || ::setns(fd, CLONE_NEWNET) != 0) std::abort();
            ::close(fd);
            f();
        });
    }

    std::string addressA_, addressB_, a_, b_, why_;
    bool created_ = false;
    bool ready_ = false;
};

}  // namespace scribolta::testing

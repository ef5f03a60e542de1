// The desktop side of linking this PC to the meeting app: a "scribolta:"
// link, the user's consent, and the claim at the relay off the UI thread.

#include <thread>

#include "sharedview/DesktopSharedView.h"
#include "sharedview/TeamsProtocol.h"
#include "teamsbridge/Origin.h"

namespace scribolta::sharedview {

void DesktopSharedView::acceptTeamsLink(const std::string& link) {
    if (!acceptableForwardedLink(link)) return;
    betaPost([this, link] { connectTeamsLink(link); });
}

void DesktopSharedView::connectTeamsLink(const std::string& link) {
    if (!web_) return;
    auto parsed = teamsbridge::ParseDeviceLink(link, web_->Config().TeamsURL);
    if (!parsed) {
        shell_.tell(linkErrorTitle, parsed.error().text());
        return;
    }
    if (!shell_.ask(consentTitle, consentText)) return;
    // The claim waits for the relay, up to its 8 s; the answer comes back
    // as a job.
    std::thread([this, web = web_, jobs = jobs_, link = std::move(*parsed)] {
        auto linked = web->LinkTeamsPC(link.Origin, link.Code);
        jobs->post([this, linked] {
            if (!linked)
                shell_.tell(linkErrorTitle, linked.error().text());
            else if (desk_)
                desk_->showStatus(linkedStatusText);
        });
    }).detach();
}

}  // namespace scribolta::sharedview

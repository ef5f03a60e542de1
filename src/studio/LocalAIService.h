/*
 * Adapts an AI manager to the AIService interface: each route forwards to the owned manager,
 * Status encodes the manager's record as JSON, and Close passes straight through.
 */
#pragma once
// The studio's AI routes answered by the local AI manager.

#include <memory>

#include "studio/AIManager.h"
#include "studio/AppAIService.h"

namespace scribolta::studio {

class LocalAIService final : public AIService {
  public:
    explicit LocalAIService(std::unique_ptr<AI> ai) : ai_(std::move(ai)) {}

    std::string Status() override;
    Result<void> Install() override { return ai_->Install(); }
    Result<std::string> Summarize(std::string_view text, std::string_view mode,
                                  std::string_view engine, net::Deadline deadline) override {
        // The manager takes the deadline first, so the arguments are reordered here.
        return ai_->Summarize(deadline, text, mode, engine);
    }
    void Close() override { ai_->Close(); }

  private:
    std::unique_ptr<AI> ai_;
};

}  // namespace scribolta::studio

#pragma once
// How far a send has got, for whoever shows it. The mail object tells it on
// every pass of its wait; without one nothing is shown.
namespace quillon {

class SendProgress {
 public:
  virtual ~SendProgress() = default;
  // The share of the message handed to the network, 0 to 100 (0 until the
  // relay has asked for the message).
  virtual void OnSendProgress(int percent) = 0;
};

}  // namespace quillon

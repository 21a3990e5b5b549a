/*
 * One process-wide atomic pointer holds the installed presenter, and the exchange swaps it and
 * returns the old one in a single step.
 */
#include "forms/Presenter.h"

#include <atomic>

namespace vcl {

namespace {
std::atomic<TFormPresenter*> Current{nullptr};
}  // namespace

TFormPresenter* Presenter() { return Current.load(); }

TFormPresenter* SetPresenter(TFormPresenter* Value) { return Current.exchange(Value); }

}  // namespace vcl

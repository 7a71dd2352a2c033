#include "controller/linux/ImpressOffice.h"

#include <atomic>
#include <chrono>
#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/bridge/UnoUrlResolver.hpp>
#include <com/sun/star/bridge/XUnoUrlResolver.hpp>
#include <com/sun/star/connection/NoConnectException.hpp>
#include <com/sun/star/frame/Desktop.hpp>
#include <com/sun/star/frame/XComponentLoader.hpp>
#include <com/sun/star/frame/XDesktop2.hpp>
#include <com/sun/star/lang/XComponent.hpp>
#include <com/sun/star/presentation/XPresentation2.hpp>
#include <com/sun/star/presentation/XPresentationSupplier.hpp>
#include <com/sun/star/presentation/XSlideShowController.hpp>
#include <com/sun/star/presentation/XSlideShowListener.hpp>
#include <com/sun/star/task/InteractionHandler.hpp>
#include <com/sun/star/task/PasswordRequest.hpp>
#include <com/sun/star/task/XInteractionAbort.hpp>
#include <com/sun/star/task/XInteractionHandler2.hpp>
#include <com/sun/star/task/XInteractionRequest.hpp>
#include <com/sun/star/util/XCloseable.hpp>
#include <cppuhelper/bootstrap.hxx>
#include <cppuhelper/implbase1.hxx>
#include <rtl/bootstrap.hxx>
#include <rtl/ref.hxx>
#include <thread>

#include "controller/linux/ImpressShow.h"

namespace show_controller {
namespace {

using namespace com::sun::star;

constexpr char kFundamentals[] = "vnd.sun.star.pathname:/usr/lib/libreoffice/program/fundamentalrc";
constexpr auto kConnectRetry = std::chrono::milliseconds(50);

rtl::OUString Utf16(const std::string& text) {
  return rtl::OStringToOUString(rtl::OString(text.c_str(), static_cast<sal_Int32>(text.size())),
                                RTL_TEXTENCODING_UTF8);
}

std::string Utf8(const rtl::OUString& text) {
  return text.toUtf8().getStr();
}

beans::PropertyValue Property(const char* name, const uno::Any& value) {
  beans::PropertyValue property;
  property.Name = rtl::OUString::createFromAscii(name);
  property.Value = value;
  return property;
}

// Passwords go to LibreOffice's own prompt; every other question of the load (repair a broken
// file, choose a filter) is answered with "abort", so that a bad deck fails at once instead of
// waiting for an answer nobody is asked for.
class PasswordPrompt : public cppu::WeakImplHelper1<task::XInteractionHandler> {
 public:
  explicit PasswordPrompt(const uno::Reference<task::XInteractionHandler2>& office)
      : office(office) {}

  void SAL_CALL handle(const uno::Reference<task::XInteractionRequest>& request) override {
    task::PasswordRequest password;
    if (request->getRequest() >>= password) {
      office->handle(request);
      return;
    }
    const uno::Sequence<uno::Reference<task::XInteractionContinuation>> choices =
        request->getContinuations();
    for (sal_Int32 index = 0; index < choices.getLength(); ++index) {
      const uno::Reference<task::XInteractionAbort> abort(choices[index], uno::UNO_QUERY);
      if (abort.is()) {
        abort->select();
        return;
      }
    }
  }

 private:
  uno::Reference<task::XInteractionHandler2> office;
};

// Counts what the show reports; called on the bridge's threads.
class ShowListener : public cppu::WeakImplHelper1<presentation::XSlideShowListener> {
 public:
  std::atomic<uint32_t> slidesEnded{0};
  std::atomic<uint32_t> effectsBegun{0};
  std::atomic<uint32_t> effectsEnded{0};
  std::atomic<uint32_t> animationsEnded{0};

  void SAL_CALL paused() override {}
  void SAL_CALL resumed() override {}
  void SAL_CALL slideTransitionStarted() override {}
  void SAL_CALL slideTransitionEnded() override {}
  void SAL_CALL slideAnimationsEnded() override { ++animationsEnded; }
  void SAL_CALL slideEnded(sal_Bool) override { ++slidesEnded; }
  void SAL_CALL hyperLinkClicked(const rtl::OUString&) override {}
  void SAL_CALL beginEvent(const uno::Reference<animations::XAnimationNode>&) override {
    ++effectsBegun;
  }
  void SAL_CALL endEvent(const uno::Reference<animations::XAnimationNode>&) override {
    ++effectsEnded;
  }
  void SAL_CALL repeat(const uno::Reference<animations::XAnimationNode>&, sal_Int32) override {}
  void SAL_CALL disposing(const lang::EventObject&) override {}
};

}  // namespace

struct ImpressOffice::Uno {
  uno::Reference<uno::XComponentContext> local;
  uno::Reference<uno::XComponentContext> office;
  uno::Reference<frame::XDesktop2> desktop;
  uno::Reference<lang::XComponent> document;
  uno::Reference<presentation::XPresentation2> presentation;
  uno::Reference<presentation::XSlideShowController> controller;
  rtl::Reference<ShowListener> listener;
};

ImpressOffice::ImpressOffice() : uno(std::make_unique<Uno>()) {}

ImpressOffice::~ImpressOffice() {
  Close();
  try {
    const uno::Reference<lang::XComponent> local(uno->local, uno::UNO_QUERY);
    uno->local.clear();
    if (local.is()) local->dispose();
  } catch (const uno::Exception&) {
  }
}

bool ImpressOffice::Connect(const std::string& pipeName, const std::function<bool()>& keepTrying,
                            std::string* error) {
  try {
    // Without the fundamentals the office's services cannot be created from here.
    rtl::Bootstrap::set("URE_BOOTSTRAP", kFundamentals);
    if (!uno->local.is()) uno->local = cppu::defaultBootstrap_InitialComponentContext();
    const uno::Reference<bridge::XUnoUrlResolver> resolver =
        bridge::UnoUrlResolver::create(uno->local);
    const rtl::OUString url =
        Utf16("uno:pipe,name=" + pipeName + ";urp;StarOffice.ComponentContext");
    while (!uno->office.is()) {
      try {
        uno->office.set(resolver->resolve(url), uno::UNO_QUERY_THROW);
      } catch (const connection::NoConnectException&) {
        if (!keepTrying()) {
          *error = "LibreOffice did not accept the controller's connection.";
          return false;
        }
        std::this_thread::sleep_for(kConnectRetry);
      }
    }
    uno->desktop = frame::Desktop::create(uno->office);
    return true;
  } catch (const uno::Exception& failure) {
    *error = "LibreOffice could not be reached through its API: " + Utf8(failure.Message) + ".";
    return false;
  }
}

bool ImpressOffice::StartShow(const std::string& deck, const std::string& shownName,
                              std::string* error) {
  try {
    const uno::Reference<task::XInteractionHandler> prompt(
        new PasswordPrompt(task::InteractionHandler::createWithParent(uno->office, nullptr)));
    // Hidden documents cannot show a slide show; read-only leaves the deck as it is.
    uno::Sequence<beans::PropertyValue> load(3);
    load.getArray()[0] = Property("Hidden", uno::Any(false));
    load.getArray()[1] = Property("ReadOnly", uno::Any(true));
    load.getArray()[2] = Property("InteractionHandler", uno::Any(prompt));
    uno->document = uno->desktop->loadComponentFromURL(Utf16(FileUrl(deck)), "_blank", 0, load);
    const uno::Reference<presentation::XPresentationSupplier> supplier(uno->document,
                                                                       uno::UNO_QUERY);
    if (!supplier.is()) {
      *error = "LibreOffice could not open the presentation: " + shownName;
      return false;
    }
    uno->presentation.set(supplier->getPresentation(), uno::UNO_QUERY_THROW);
    uno::Sequence<beans::PropertyValue> show(5);
    show.getArray()[0] = Property("IsFullScreen", uno::Any(true));
    show.getArray()[1] = Property("IsAlwaysOnTop", uno::Any(true));
    show.getArray()[2] = Property("IsMouseVisible", uno::Any(false));
    show.getArray()[3] = Property("IsEndless", uno::Any(false));
    show.getArray()[4] = Property("IsAutomatic", uno::Any(false));
    uno->presentation->startWithArguments(show);
    return true;
  } catch (const uno::Exception& failure) {
    *error = "LibreOffice could not show the presentation: " + Utf8(failure.Message) + " (" +
             shownName + ").";
    return false;
  }
}

bool ImpressOffice::ShowReady() {
  try {
    if (!uno->controller.is()) {
      if (!uno->presentation.is()) return false;
      const uno::Reference<presentation::XSlideShowController> controller =
          uno->presentation->getController();
      if (!controller.is() || !controller->isRunning()) return false;
      uno->listener = new ShowListener;
      controller->addSlideShowListener(
          uno::Reference<presentation::XSlideShowListener>(uno->listener.get()));
      uno->controller = controller;
    }
    // The first slide is shown (with what it runs by itself) once its animations have ended,
    // or once the show reports a slide.
    return uno->listener->animationsEnded > 0 || uno->controller->getCurrentSlideIndex() >= 0;
  } catch (const uno::Exception&) {
    return false;
  }
}

ShowProgress ImpressOffice::Progress() {
  ShowProgress progress;
  if (!uno->controller.is()) return progress;
  progress.slidesEnded = uno->listener->slidesEnded;
  progress.effectsBegun = uno->listener->effectsBegun;
  progress.effectsEnded = uno->listener->effectsEnded;
  progress.animationsEnded = uno->listener->animationsEnded;
  try {
    progress.running = uno->controller->isRunning();
    if (progress.running) {
      progress.slide = uno->controller->getCurrentSlideIndex();
      progress.slideCount = uno->controller->getSlideCount();
    }
  } catch (const uno::Exception&) {
    progress.running = false;
  }
  return progress;
}

void ImpressOffice::Step(bool forward) {
  try {
    if (!uno->controller.is()) return;
    if (forward) {
      uno->controller->gotoNextEffect();
    } else {
      uno->controller->gotoPreviousEffect();
    }
  } catch (const uno::Exception&) {
  }
}

void ImpressOffice::Close() {
  try {
    if (uno->presentation.is() && uno->controller.is() && uno->controller->isRunning()) {
      uno->presentation->end();
    }
  } catch (const uno::Exception&) {
  }
  try {
    const uno::Reference<util::XCloseable> closeable(uno->document, uno::UNO_QUERY);
    if (closeable.is()) closeable->close(true);
  } catch (const uno::Exception&) {
  }
  try {
    if (uno->desktop.is()) uno->desktop->terminate();
  } catch (const uno::Exception&) {
  }
  uno->controller.clear();
  uno->presentation.clear();
  uno->document.clear();
  uno->desktop.clear();
  uno->office.clear();
}

}  // namespace show_controller

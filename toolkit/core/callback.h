// Application callbacks of the toolkit.
//
// The toolkit calls every application handler with up to five word-sized
// arguments; a handler may declare fewer, and the trailing ones are simply
// not passed. Its arguments may be any types a Word converts to (ints,
// ControlHandle, ...). A handler's result, when it has one, is returned as a
// Word; void handlers give 0.
#pragma once

#include <functional>
#include <type_traits>
#include <utility>

#include "toolkit/core/handles.h"

namespace vidmora::toolkit {

class Callback {
public:
    Callback() = default;
    Callback(std::nullptr_t) {}

    template <class F>
        requires(!std::is_same_v<std::decay_t<F>, Callback> &&
                 !std::is_same_v<std::decay_t<F>, std::nullptr_t>)
    Callback(F f) : fn_(Wrap(std::move(f))) {}

    explicit operator bool() const { return static_cast<bool>(fn_); }

    Word operator()(Word a = 0, Word b = 0, Word c = 0, Word d = 0, Word e = 0) const {
        return fn_ ? fn_(a, b, c, d, e) : 0;
    }

private:
    using Fn = std::function<Word(Word, Word, Word, Word, Word)>;

    template <class F, class... A>
    static Word Call(F& f, A... a) {
        if constexpr (std::is_void_v<std::invoke_result_t<F&, A...>>) {
            f(a...);
            return 0;
        } else {
            return static_cast<Word>(f(a...));
        }
    }

    template <class F>
    static Fn Wrap(F f) {
        static_assert(std::is_invocable_v<F&, Word, Word, Word, Word, Word> ||
                          std::is_invocable_v<F&, Word, Word, Word, Word> ||
                          std::is_invocable_v<F&, Word, Word, Word> ||
                          std::is_invocable_v<F&, Word, Word> || std::is_invocable_v<F&, Word> ||
                          std::is_invocable_v<F&>,
                      "a handler takes at most five word-sized arguments");
        return [f = std::move(f)](Word a, Word b, Word c, Word d, Word e) mutable -> Word {
            if constexpr (std::is_invocable_v<F&, Word, Word, Word, Word, Word>)
                return Call(f, a, b, c, d, e);
            else if constexpr (std::is_invocable_v<F&, Word, Word, Word, Word>)
                return Call(f, a, b, c, d);
            else if constexpr (std::is_invocable_v<F&, Word, Word, Word>)
                return Call(f, a, b, c);
            else if constexpr (std::is_invocable_v<F&, Word, Word>)
                return Call(f, a, b);
            else if constexpr (std::is_invocable_v<F&, Word>)
                return Call(f, a);
            else
                return Call(f);
        };
    }

    Fn fn_;
};

}  // namespace vidmora::toolkit

// The doubly linked list the game, the fonts and the factoriser rely on (a plain container,
// here at the bottom of the module graph so that a library needing only it links only io): append returns a
// link, removal through a link keeps a running enumeration valid, and sort() is a merge
// sort that takes the right-hand element first whenever the comparator answers > 0
// (so elements a comparator calls "greater or equal" with 1 end up reversed).
#pragma once
#include <cstddef>
#include <functional>
#include <list>

namespace io {

template <class T>
class List {
public:
    using Link = typename std::list<T>::iterator;
    using iterator = typename std::list<T>::iterator;
    using const_iterator = typename std::list<T>::const_iterator;

    // Appends at the end and returns the new element's link.
    Link append(T value) { return items_.insert(items_.end(), std::move(value)); }
    // Number of elements.
    std::size_t count() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    // First element; the list must not be empty.
    T& first() { return items_.front(); }
    const T& first() const { return items_.front(); }
    // Removes the element behind a link of this list. A loop written as
    //   for (auto it = l.begin(); it != l.end();) { auto cur = it++; ... l.remove(cur); }
    // continues with the next element.
    void remove(Link link) { items_.erase(link); }

    iterator begin() { return items_.begin(); }
    iterator end() { return items_.end(); }
    const_iterator begin() const { return items_.begin(); }
    const_iterator end() const { return items_.end(); }

    // Ascending merge sort; cmp(a, b) > 0 means a sorts after b, and then the right-hand
    // element is taken first. Links stay valid.
    void sort(const std::function<int(const T&, const T&)>& cmp) { mergesort(items_, cmp); }

private:
    static void mergesort(std::list<T>& l, const std::function<int(const T&, const T&)>& cmp) {
        if (l.size() < 2) return;
        std::list<T> right;
        auto mid = l.begin();
        std::advance(mid, static_cast<long>(l.size() / 2));
        right.splice(right.begin(), l, mid, l.end());
        mergesort(l, cmp);
        mergesort(right, cmp);
        auto li = l.begin();
        while (li != l.end() && !right.empty()) {
            if (cmp(*li, right.front()) > 0) {
                l.splice(li, right, right.begin());
            } else {
                ++li;
            }
        }
        l.splice(l.end(), right);
    }

    std::list<T> items_;
};

}  // namespace io

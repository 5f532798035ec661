// channel tests come next

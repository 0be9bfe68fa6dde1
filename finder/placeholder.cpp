// replaced by the finder sources

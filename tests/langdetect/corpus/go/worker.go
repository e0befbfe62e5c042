package worker

import (
	"context"
	"fmt"
	"time"
)

// Run calls job every interval until ctx is done.
func Run(ctx context.Context, interval time.Duration, job func() error) error {
	ticker := time.NewTicker(interval)
	defer ticker.Stop()
	for {
		select {
		case <-ctx.Done():
			return ctx.Err()
		case <-ticker.C:
			if err := job(); err != nil {
				return fmt.Errorf("job failed: %w", err)
			}
		}
	}
}

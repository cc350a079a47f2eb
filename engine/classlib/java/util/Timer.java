package java.util;

/**
 * Runs TimerTasks on one daemon thread named "Timer". queue holds the
 * scheduled tasks ordered by nextExecutionTime (equal times in scheduling
 * order); its monitor guards queue and open and carries the wait and notify
 * between the scheduling threads and the worker. A task's run is called
 * outside the monitor; a Throwable it throws is printed and the worker goes on.
 */
public class Timer {
    private final Vector<TimerTask> queue = new Vector<TimerTask>();
    private final Worker worker;
    private boolean open = true;

    public Timer() {
        worker = new Worker(this);
        worker.setDaemon(true);
        worker.start();
    }

    public void schedule(TimerTask task, long delay) {
        if (delay < 0) {
            throw new IllegalArgumentException("Negative delay.");
        }
        sched(task, System.currentTimeMillis() + delay, 0);
    }

    public void schedule(TimerTask task, Date time) {
        sched(task, time.getTime(), 0);
    }

    public void schedule(TimerTask task, long delay, long period) {
        if (delay < 0) {
            throw new IllegalArgumentException("Negative delay.");
        }
        if (period <= 0) {
            throw new IllegalArgumentException("Non-positive period.");
        }
        sched(task, System.currentTimeMillis() + delay, -period);
    }

    public void schedule(TimerTask task, Date firstTime, long period) {
        if (period <= 0) {
            throw new IllegalArgumentException("Non-positive period.");
        }
        sched(task, firstTime.getTime(), -period);
    }

    public void scheduleAtFixedRate(TimerTask task, long delay, long period) {
        if (delay < 0) {
            throw new IllegalArgumentException("Negative delay.");
        }
        if (period <= 0) {
            throw new IllegalArgumentException("Non-positive period.");
        }
        sched(task, System.currentTimeMillis() + delay, period);
    }

    public void scheduleAtFixedRate(TimerTask task, Date firstTime, long period) {
        if (period <= 0) {
            throw new IllegalArgumentException("Non-positive period.");
        }
        sched(task, firstTime.getTime(), period);
    }

    private void sched(TimerTask task, long time, long period) {
        if (task == null) {
            throw new NullPointerException();
        }
        if (time < 0) {
            throw new IllegalArgumentException("Illegal execution time.");
        }
        synchronized (queue) {
            if (!open) {
                throw new IllegalStateException("Timer already cancelled.");
            }
            synchronized (task.lock) {
                if (task.state != TimerTask.VIRGIN) {
                    throw new IllegalStateException("Task already scheduled or cancelled");
                }
                task.nextExecutionTime = time;
                task.period = period;
                task.state = TimerTask.SCHEDULED;
            }
            enqueue(task);
            queue.notifyAll();
        }
    }

    /** Inserts after every task due no later; the caller holds the queue's monitor. */
    private void enqueue(TimerTask task) {
        int i = queue.size();
        while (i > 0 && queue.elementAt(i - 1).nextExecutionTime > task.nextExecutionTime) {
            i--;
        }
        queue.insertElementAt(task, i);
    }

    /** Drops every scheduled task and lets the worker end; tasks already running finish. */
    public void cancel() {
        synchronized (queue) {
            open = false;
            queue.removeAllElements();
            queue.notifyAll();
        }
    }

    /** The worker's loop: returns when the timer is cancelled and nothing is left. */
    void runQueue() {
        while (true) {
            TimerTask task;
            synchronized (queue) {
                try {
                    while (queue.isEmpty() && open) {
                        queue.wait();
                    }
                    if (queue.isEmpty()) {
                        return;
                    }
                    task = queue.elementAt(0);
                    long wait = 0;
                    synchronized (task.lock) {
                        if (task.state == TimerTask.CANCELLED) {
                            queue.removeElementAt(0);
                            continue;
                        }
                        long now = System.currentTimeMillis();
                        long when = task.nextExecutionTime;
                        if (when <= now) {
                            queue.removeElementAt(0);
                            if (task.period == 0) {
                                task.state = TimerTask.EXECUTED;
                            } else {
                                task.nextExecutionTime = task.period < 0 ? now - task.period : when + task.period;
                                enqueue(task);
                            }
                        } else {
                            wait = when - now;
                        }
                    }
                    if (wait > 0) {
                        queue.wait(wait);
                        continue;
                    }
                } catch (InterruptedException e) {
                    continue;
                }
            }
            try {
                task.run();
            } catch (Throwable t) {
                t.printStackTrace();
            }
        }
    }

    static final class Worker extends Thread {
        private final Timer timer;

        Worker(Timer timer) {
            super("Timer");
            this.timer = timer;
        }

        public void run() {
            timer.runQueue();
        }
    }
}

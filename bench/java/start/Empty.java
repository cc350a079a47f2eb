package start;

// No work: its time on each runner is that runner's start-up, which run_java_bench.sh
// subtracts from the programs' times.
public class Empty {
    public static void main(String[] args) {
        System.out.println("ok");
    }
}
